// The API with its objects in an S3 bucket: browsers upload and download
// by signed addresses, the service checks what was stored before a file
// becomes available.
#include <chrono>

#include "s3_gateway_support.h"
#include "test_support.h"

namespace cbn::svc::testing {
namespace {

class S3ApiTest : public ServiceTest {
 protected:
  void SetUp() override {
    auto s = gateway_settings();
    if (!s) GTEST_SKIP() << "no S3 gateway configured: run these through make check-objectstore";
    gateway = *s;
    // Signed addresses carry the service's time; the gateway checks it against its own.
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    clock.advance_s(now - clock.now_s());
    start();
  }
  Settings settings() const override {
    Settings s = ServiceTest::settings();
    s.s3_bucket = gateway.bucket;
    s.s3_endpoint = gateway.endpoint;
    s.s3_region = gateway.region;
    s.s3_access_key = gateway.access_key;
    s.s3_secret_key = gateway.secret_key;
    return s;
  }
  static std::string files(const std::string& vault) { return "/api/mindmaps/" + vault + "/attachments/"; }

  json init_file(const Account& a, const std::string& vault, std::size_t size) {
    auto r = post(files(vault) + "init",
                  {{"name", "report.pdf"}, {"content_type", "application/pdf"}, {"size", size}, {"node_id", "n1"}},
                  a.access_token);
    EXPECT_EQ(r->status, 201) << r->body;
    return parse(r);
  }
  httplib::Result complete(const Account& a, const std::string& vault, const json& slot, const std::string& version,
                           const std::string& bytes) {
    return post(files(vault) + slot["attachment_id"].get<std::string>() + "/complete",
                {{"version_id", version}, {"checksum_sha256", sha256_hex(bytes)}}, a.access_token);
  }
  bool absolute_to_store(const std::string& url) const { return url.rfind(gateway.endpoint + "/", 0) == 0; }

  S3Settings gateway;
};

TEST_F(S3ApiTest, FilesGoStraightToTheStoreAndComeBackBySignedAddresses) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string bytes = "ciphertext of a pdf, uploaded by the browser itself";

  const json slot = init_file(alice, vault, bytes.size());
  const std::string url = slot["upload_url"];
  ASSERT_TRUE(absolute_to_store(url)) << url;
  EXPECT_EQ(slot["upload_headers"], json::object());
  auto up = put_to(url, bytes);
  ASSERT_EQ(up->status, 200) << up->body;
  const std::string version = up->get_header_value("x-amz-version-id");
  ASSERT_FALSE(version.empty());
  auto done = complete(alice, vault, slot, version, bytes);
  ASSERT_EQ(done->status, 200) << done->body;
  EXPECT_EQ(parse(done)["status"], "available");
  EXPECT_EQ(complete(alice, vault, slot, version, bytes)->status, 200) << "completing twice";

  const std::string aid = slot["attachment_id"];
  const json ticket = parse(get(files(vault) + aid + "/download", alice.access_token));
  ASSERT_TRUE(absolute_to_store(ticket["download_url"])) << ticket.dump();
  EXPECT_EQ(get_from(ticket["download_url"])->body, bytes);

  // An upload to the same address after completion changes nothing.
  ASSERT_EQ(put_to(url, std::string(bytes.size(), 'x'))->status, 200);
  EXPECT_EQ(get_from(parse(get(files(vault) + aid + "/download", alice.access_token))["download_url"])->body, bytes);
  EXPECT_EQ(get(files(vault) + aid + "/content", alice.access_token)->body, bytes);

  auto copied = post(files(vault) + aid + "/copy", {{"node_id", "n2"}}, alice.access_token);
  ASSERT_EQ(copied->status, 201) << copied->body;
  const std::string copy_id = parse(copied)["id"];
  ASSERT_EQ(del(files(vault) + aid, alice.access_token)->status, 204);
  EXPECT_EQ(get_from(ticket["download_url"])->status, 404) << "the deleted file's bytes stayed in the bucket";
  EXPECT_EQ(get(files(vault) + copy_id + "/content", alice.access_token)->body, bytes);

  // Vault content still goes through the API, into the bucket.
  const std::string blob_path = "/api/mindmaps/" + vault;
  auto saved = post_bytes(blob_path + "/upload", "sealed document", alice.access_token);
  ASSERT_EQ(saved->status, 200) << saved->body;
  ASSERT_EQ(post_bytes(blob_path + "/upload", "sealed document two", alice.access_token)->status, 200);
  EXPECT_EQ(get(blob_path + "/blob", alice.access_token)->body, "sealed document two");
  EXPECT_EQ(
      get(blob_path + "/blob?version_id=" + parse(saved)["version_id"].get<std::string>(), alice.access_token)->body,
      "sealed document");
  ASSERT_EQ(del(blob_path, alice.access_token)->status, 204);
  EXPECT_EQ(get(files(vault) + copy_id + "/content", alice.access_token)->status, 404);
}

TEST_F(S3ApiTest, CompletionChecksWhatTheStoreHolds) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string bytes(100, 'c');
  const json slot = init_file(alice, vault, bytes.size());
  const std::string url = slot["upload_url"];

  auto early = complete(alice, vault, slot, "", bytes);
  EXPECT_EQ(early->status, 409);
  EXPECT_EQ(parse(early)["code"], "upload_missing");

  const struct {
    const char* what;
    std::string stored;
    const char* code;
  } bad[] = {
      {"same size, other bytes", std::string(100, 'd'), "checksum_mismatch"},
      {"one byte short", bytes.substr(1), "size_mismatch"},
      {"one byte more", bytes + "c", "size_mismatch"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    auto up = put_to(url, c.stored);
    ASSERT_EQ(up->status, 200);
    auto r = complete(alice, vault, slot, up->get_header_value("x-amz-version-id"), bytes);
    EXPECT_EQ(r->status, 400) << r->body;
    EXPECT_EQ(parse(r)["code"], c.code);
    EXPECT_EQ(parse(get("/api/mindmaps/" + vault + "/attachments", alice.access_token))[0]["status"], "pending");
  }
  auto up = put_to(url, bytes);
  ASSERT_EQ(up->status, 200);
  auto ok = complete(alice, vault, slot, "", bytes);  // no version: the latest upload
  EXPECT_EQ(ok->status, 200) << ok->body;
}

TEST_F(S3ApiTest, TheStoreRefusesExpiredAddressesAndThoseOfAnotherVault) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string other = create_vault(alice);
  const json slot = init_file(alice, vault, 5);
  std::string foreign = slot["upload_url"];
  foreign.replace(foreign.find(vault), vault.size(), other);
  auto r = put_to(foreign, "bytes");
  EXPECT_EQ(r->status, 403) << r->body;

  clock.advance_s(-2 * 3600);  // the service signs as if two hours ago
  const json stale = init_file(alice, vault, 5);
  clock.advance_s(2 * 3600);
  auto late = put_to(stale["upload_url"], "bytes");
  EXPECT_EQ(late->status, 403) << late->body;
  EXPECT_EQ(complete(alice, vault, stale, "", "bytes")->status, 409);
}

TEST_F(S3ApiTest, SharesAndPublicationsUploadAndReadThroughTheStore) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string shares = "/api/mindmaps/" + vault + "/shares";
  const std::string package = "sealed share package";
  auto created = post(shares,
                      {{"name", "For Bob"},
                       {"include_attachments", true},
                       {"content_type", "application/vnd.cobaltnest.share+json"},
                       {"size_bytes", package.size()}},
                      alice.access_token);
  ASSERT_EQ(created->status, 201) << created->body;
  const json slot = parse(created);
  const std::string sid = slot["share_id"];
  ASSERT_TRUE(absolute_to_store(slot["upload_url"]));
  EXPECT_EQ(slot["upload_headers"], json({{"Content-Type", "application/vnd.cobaltnest.share+json"}}));
  auto up = put_to(slot["upload_url"], package, {}, "application/vnd.cobaltnest.share+json");
  ASSERT_EQ(up->status, 200) << up->body;
  auto fslot = parse(post(shares + "/" + sid + "/attachments",
                          {{"name", "a.png"}, {"content_type", "image/png"}, {"size", 11}, {"node_id", "n"}},
                          alice.access_token));
  ASSERT_EQ(put_to(fslot["upload_url"], "sealed file", {}, "image/png")->status, 200);
  ASSERT_EQ(post(shares + "/" + sid + "/attachments/" + fslot["attachment_id"].get<std::string>() + "/complete",
                 {{"version_id", ""}, {"checksum_sha256", sha256_hex("sealed file")}}, alice.access_token)
                ->status,
            204);
  ASSERT_EQ(post(shares + "/" + sid + "/complete",
                 {{"version_id", up->get_header_value("x-amz-version-id")}, {"checksum_sha256", sha256_hex(package)}},
                 alice.access_token)
                ->status,
            204);

  auto anonymous = [&](const std::string& path) {
    return client().Get(path);
  };
  const json view = parse(anonymous("/share/" + sid));
  ASSERT_TRUE(absolute_to_store(view["download_url"])) << view.dump();
  EXPECT_EQ(get_from(view["download_url"])->body, package);
  auto redirected = anonymous("/share/" + sid + "/content");
  ASSERT_EQ(redirected->status, 302);
  EXPECT_EQ(get_from(redirected->get_header_value("Location"))->body, package);
  const json fticket =
      parse(anonymous("/share/" + sid + "/attachments/" + fslot["attachment_id"].get<std::string>() + "/download"));
  EXPECT_EQ(get_from(fticket["download_url"])->body, "sealed file");

  // Publication: the payload and a file, both by signed PUT.
  const std::string pub = "/api/mindmaps/" + vault + "/publication";
  const json pslot = parse(post(pub, {{"title", "Plan"}, {"include_attachments", true}}, alice.access_token));
  ASSERT_TRUE(absolute_to_store(pslot["upload_url"])) << pslot.dump();
  EXPECT_EQ(pslot["upload_headers"]["Content-Type"], "application/vnd.cobaltnest.publication+json");
  const json file = parse(post(
      pub + "/attachments", {{"name", "plan.txt"}, {"content_type", "text/plain"}, {"size", 10}}, alice.access_token));
  ASSERT_EQ(put_to(file["upload_url"], "plain text", {}, "text/plain")->status, 200);
  ASSERT_EQ(post(pub + "/attachments/" + file["attachment_id"].get<std::string>() + "/complete",
                 {{"version_id", ""}, {"checksum_sha256", sha256_hex("plain text")}}, alice.access_token)
                ->status,
            204);
  const std::string payload = R"({"title":"Plan"})";
  // Bytes that do not match the checksum are refused, and a new upload may follow.
  auto wrong = put_to(pslot["upload_url"], "{}", {}, "application/vnd.cobaltnest.publication+json");
  ASSERT_EQ(wrong->status, 200);
  auto refused =
      post(pub + "/complete",
           {{"version_id", wrong->get_header_value("x-amz-version-id")}, {"checksum_sha256", sha256_hex(payload)}},
           alice.access_token);
  EXPECT_EQ(refused->status, 400) << refused->body;
  EXPECT_EQ(parse(refused)["code"], "checksum_mismatch");
  ASSERT_EQ(put_to(pslot["upload_url"], payload, {}, "application/vnd.cobaltnest.publication+json")->status, 200);
  auto published =
      post(pub + "/complete", {{"version_id", ""}, {"checksum_sha256", sha256_hex(payload)}}, alice.access_token);
  ASSERT_EQ(published->status, 204) << published->body;
  const std::string id = pslot["id"];
  const json record = parse(anonymous("/publish/" + id));
  ASSERT_TRUE(absolute_to_store(record["download_url"])) << record.dump();
  EXPECT_EQ(get_from(record["download_url"])->body, payload);
  auto file_read = anonymous(record["attachments"][0]["download_url"].get<std::string>());
  ASSERT_EQ(file_read->status, 302);
  EXPECT_EQ(get_from(file_read->get_header_value("Location"))->body, "plain text");
}

}  // namespace
}  // namespace cbn::svc::testing
