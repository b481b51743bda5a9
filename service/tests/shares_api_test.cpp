// Share exports over real HTTP: the owner's road, what a recipient with only
// the link gets, expiry and revocation.
#include "test_support.h"

namespace cbn::svc::testing {
namespace {

// Sent with each share and expected back unchanged by the recipient. The packages and files in
// these tests are plain text, so nothing here depends on real encryption.
const json kMeta = {{"format", "duskfold-share-v1"},
                    {"algorithm", "aes-256-gcm"},
                    {"kdf", "argon2id"},
                    {"salt_b64", "AAAAAAAAAAAAAAAAAAAAAA=="},
                    {"memory_kib", 65536},
                    {"iterations", 3},
                    {"parallelism", 1}};

// Adds the steps of a share to the common service fixture: create makes the slot, share walks the
// whole road to a finished share, and anonymous reads as a recipient does.
class SharesTest : public ServiceTest {
 protected:
  static std::string base(const std::string& vault) { return "/api/mindmaps/" + vault + "/shares"; }

  // Asks for a share slot only; no bytes are sent yet. The declared size is taken from the
  // package, and the upload is later held to it.
  Result create(const Account& a, const std::string& vault, const std::string& package,
                const json& extra = json::object()) {
    json body = {{"name", "Plans.cbnshare"},
                 {"scope", "map"},
                 {"include_attachments", true},
                 {"passphrase_hint", "the usual"},
                 {"content_type", "application/vnd.cobaltnest.share+json"},
                 {"size_bytes", package.size()},
                 {"encryption_meta", kMeta}};
    // A merge patch overwrites single fields, so a test can break one value, such as the scope,
    // and keep the rest of the body valid.
    body.merge_patch(extra);
    return post(base(vault), body, a.access_token);
  }
  // The whole road for a share with one file; answers {share id, file id}.
  std::pair<std::string, std::string> share(const Account& a, const std::string& vault, const std::string& package,
                                            const std::string& file, const json& extra = json::object()) {
    auto r = create(a, vault, package, extra);
    // These checks are EXPECT because the ASSERT macros return without a value and do not compile
    // in a function that answers one.
    EXPECT_EQ(r->status, 201) << r->body;
    const json slot = parse(r);
    const std::string sid = slot["share_id"];
    // The upload answers a version id, which the complete call sends back along with the checksum
    // of the same bytes.
    auto up = post_bytes(slot["upload_url"], package, a.access_token);
    EXPECT_EQ(up->status, 200) << up->body;
    auto done =
        post(base(vault) + "/" + sid + "/complete",
             {{"version_id", parse(up)["version_id"]}, {"checksum_sha256", sha256_hex(package)}}, a.access_token);
    EXPECT_EQ(done->status, 204) << done->body;
    // The file goes the same three steps as the package, under the share's own path: slot, bytes,
    // complete.
    auto init = post(base(vault) + "/" + sid + "/attachments",
                     {{"name", "budget.txt"},
                      {"content_type", "text/plain"},
                      {"size", file.size()},
                      {"node_id", "n1"},
                      {"source_attachment_id", "a1"},
                      {"encryption_meta", kMeta}},
                     a.access_token);
    EXPECT_EQ(init->status, 201) << init->body;
    const json fslot = parse(init);
    auto fup = post_bytes(fslot["upload_url"], file, a.access_token);
    EXPECT_EQ(fup->status, 200) << fup->body;
    auto fdone =
        post(base(vault) + "/" + sid + "/attachments/" + fslot["attachment_id"].get<std::string>() + "/complete",
             {{"version_id", parse(fup)["version_id"]}, {"checksum_sha256", sha256_hex(file)}}, a.access_token);
    EXPECT_EQ(fdone->status, 204) << fdone->body;
    return {sid, fslot.value("attachment_id", "")};
  }
  // Sends no Authorization header, so what it gets is what anyone with the link gets.
  Result anonymous(const std::string& path) { return client().get(path.c_str()); }
};

TEST_F(SharesTest, OwnerRoadAndRecipientReads) {
  const Account owner = sign_up("owner");
  const std::string vault = create_vault(owner);
  // Stays without shares, to show that the list belongs to one vault and not to the whole account.
  const std::string other_vault = create_vault(owner);
  const auto [sid, fid] = share(owner, vault, "sealed package", "sealed file");

  const json list = parse(get(base(vault), owner.access_token));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["status"], "available");
  EXPECT_EQ(list[0]["revoked"], false);
  EXPECT_EQ(list[0]["share_url"], service->origin() + "/shared/" + sid);
  EXPECT_EQ(list[0]["passphrase_hint"], "the usual");
  EXPECT_TRUE(list[0]["expires_at"].is_null());
  EXPECT_TRUE(parse(get(base(other_vault), owner.access_token)).empty());

  // No token: metadata, the package and the file, nothing else.
  auto meta = anonymous("/share/" + sid);
  ASSERT_EQ(meta->status, 200) << meta->body;
  const json m = parse(meta);
  EXPECT_EQ(m["encryption_meta"], kMeta);
  EXPECT_EQ(m["name"], "Plans.cbnshare");
  ASSERT_EQ(m["attachments"].size(), 1u);
  EXPECT_EQ(m["attachments"][0]["node_id"], "n1");
  EXPECT_EQ(m["attachments"][0]["source_attachment_id"], "a1");
  for (const char* key : {"vault_id", "owner_id", "source_vault_id", "owner"}) EXPECT_FALSE(m.contains(key)) << key;
  // Searches the raw body, so a vault id would also be caught inside a URL or a nested object,
  // where the key check above does not look.
  EXPECT_EQ(meta->body.find(vault), std::string::npos);
  EXPECT_EQ(meta->body.find(other_vault), std::string::npos);
  auto package = anonymous(m["download_url"].get<std::string>());
  ASSERT_EQ(package->status, 200);
  EXPECT_EQ(package->body, "sealed package");
  // rfind with position 0 tests the start of the header only: the package has to arrive as a
  // download.
  EXPECT_EQ(package->header("Content-Disposition").rfind("attachment;", 0), 0u);
  // A file takes two requests: the first answers its name, its type and a URL, and only that URL
  // gives the bytes.
  const json ticket = parse(anonymous("/share/" + sid + "/attachments/" + fid + "/download"));
  EXPECT_EQ(ticket["name"], "budget.txt");
  EXPECT_EQ(ticket["content_type"], "text/plain");
  EXPECT_EQ(anonymous(ticket["download_url"].get<std::string>())->body, "sealed file");
}

TEST_F(SharesTest, RevokedAndExpiredSharesAreGoneWithTheirBytes) {
  const Account owner = sign_up("owner");
  const std::string vault = create_vault(owner);
  const auto [sid, fid] = share(owner, vault, "pkg", "file");
  ASSERT_EQ(post(base(vault) + "/" + sid + "/revoke", json::object(), owner.access_token)->status, 204);
  // The owner's activity names the share when it went live and when it was withdrawn.
  const json activity = parse(get("/api/notifications?state=unread&limit=25", owner.access_token));
  // Newest first: the revocation stands before the creation.
  ASSERT_EQ(activity.size(), 2u) << activity.dump();
  EXPECT_EQ(activity[0]["event_type"], "share_revoked");
  EXPECT_EQ(activity[1]["event_type"], "share_created");
  EXPECT_EQ(activity[1]["object_label_safe"], "Plans.cbnshare");
  // Each public route is asked by itself, because a direct content link that a recipient kept has
  // to stop working along with the share page.
  for (const std::string& path :
       {"/share/" + sid, "/share/" + sid + "/content", "/share/" + sid + "/attachments/" + fid + "/download",
        "/share/" + sid + "/attachments/" + fid + "/content"}) {
    auto r = anonymous(path);
    EXPECT_EQ(r->status, 410) << path;
    EXPECT_EQ(parse(r)["error"], "This share was revoked by its owner") << path;
  }
  EXPECT_EQ(parse(get(base(vault), owner.access_token))[0]["revoked"], true);
  // Only regular files count, so empty folders may remain. The iterator throws if the share's
  // folder itself is missing, so the folder is expected to stay.
  std::size_t stored = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(data.path() / "objects" / "shares" / sid)) {
    stored += e.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(stored, 0u);

  // One that expires in an hour.
  const std::string later = rfc3339(clock.now_us() + 3600LL * 1000000);
  const auto [expiring, _] = share(owner, vault, "pkg2", "file2", {{"expires_at", later}});
  EXPECT_EQ(anonymous("/share/" + expiring)->status, 200);
  // One second past the expiry. The reads that follow carry no token, so the jump cannot fail them
  // through an expired login.
  clock.advance_s(3601);
  auto gone = anonymous("/share/" + expiring);
  EXPECT_EQ(gone->status, 410);
  EXPECT_EQ(parse(gone)["error"], "This share has expired");
  EXPECT_EQ(anonymous("/share/" + expiring + "/content")->status, 410);
}

// Share links start with the configured public URL alone; without one,
// with the address the request reached, forwarded headers counting only
// from a trusted proxy.
class ShareLinksTest : public SharesTest {
 protected:
  // Reads the two fields at the time of the call, so a test that changes them has to call
  // restart() before the service follows.
  Settings settings() const override {
    Settings s = SharesTest::settings();
    s.public_url = public_url;
    s.trusted_proxies = proxies;
    return s;
  }
  std::string public_url;
  std::vector<std::string> proxies;
};

TEST_F(ShareLinksTest, LinksComeFromThePublicUrlOrATrustedProxyOnly) {
  const Account owner = sign_up("owner");
  const std::string vault = create_vault(owner);
  const std::string sid = share(owner, vault, "sealed package", "sealed file").first;
  // Sends a foreign Host and both forwarded headers every time, so the three results below differ
  // by the settings alone.
  auto link = [&] {
    Headers h = bearer(owner.access_token);
    h.insert({{"Host", "evil.example"}, {"X-Forwarded-Proto", "https"}, {"X-Forwarded-Host", "evil2.example"}});
    return parse(client().get(base(vault).c_str(), h))[0].value("share_url", "");
  };
  // With no public URL and no trusted proxy, the Host header is used and both forwarded headers
  // are ignored: the scheme stays http.
  EXPECT_EQ(link(), "http://evil.example/shared/" + sid);
  public_url = "https://maps.example";
  restart();
  // A configured URL overrides everything the request says about itself.
  EXPECT_EQ(link(), "https://maps.example/shared/" + sid);
  public_url.clear();
  proxies = {"127.0.0.1"};
  restart();
  EXPECT_EQ(link(), "https://evil.example/shared/" + sid);
}

TEST_F(SharesTest, RefusesBadRequestsAndOtherUsers) {
  const Account owner = sign_up("owner");
  const Account other = sign_up("other");
  const std::string vault = create_vault(owner);
  // The limit lies between these two lines: 200 characters pass, 201 do not.
  EXPECT_EQ(create(owner, vault, "x", {{"passphrase_hint", std::string(201, 'h')}})->status, 400);
  EXPECT_EQ(create(owner, vault, "x", {{"passphrase_hint", std::string(200, 'h')}})->status, 201);
  EXPECT_EQ(create(owner, vault, "x", {{"expires_at", "tomorrow"}})->status, 400);
  // A single microsecond in the past is enough for a refusal.
  EXPECT_EQ(create(owner, vault, "x", {{"expires_at", rfc3339(clock.now_us() - 1)}})->status, 400);
  EXPECT_EQ(create(owner, vault, "x", {{"scope", "everything"}})->status, 400);
  EXPECT_EQ(create(owner, vault, "")->status, 400);
  // Another user's vault answers 404, as a missing one would, so the answer does not reveal that
  // it exists.
  EXPECT_EQ(create(other, vault, "x")->status, 404);
  EXPECT_EQ(get(base(vault), other.access_token)->status, 404);

  // Declares three bytes, which is why the four sent below are refused. The slot survives that
  // refusal and takes the right bytes afterwards.
  const json slot = parse(create(owner, vault, "abc"));
  const std::string sid = slot["share_id"];
  // Not complete: a recipient sees nothing.
  EXPECT_EQ(anonymous("/share/" + sid)->status, 404);
  EXPECT_EQ(post_bytes(slot["upload_url"], "abcd", owner.access_token)->status, 400);
  EXPECT_EQ(post_bytes(slot["upload_url"], "abc", other.access_token)->status, 404);
  auto up = post_bytes(slot["upload_url"], "abc", owner.access_token);
  ASSERT_EQ(up->status, 200);
  // The checksum is that of abd while abc was stored, so the share must not go live.
  EXPECT_EQ(
      post(base(vault) + "/" + sid + "/complete", {{"checksum_sha256", sha256_hex("abd")}}, owner.access_token)->status,
      400);
  EXPECT_EQ(post(base(vault) + "/" + sid + "/revoke", json::object(), other.access_token)->status, 404);
  EXPECT_EQ(anonymous("/share/not-a-share")->status, 404);
}

}  // namespace
}  // namespace cbn::svc::testing
