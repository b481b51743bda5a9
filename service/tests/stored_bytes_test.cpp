// A completion checks what the store holds, not what was seen arriving:
// bytes changed in the store after their upload are refused, and a stored
// length unlike the one given is told apart from other bytes, for every
// kind of upload the API carries.
#include <filesystem>
#include <fstream>
#include <functional>

#include "test_support.h"

namespace cbn::svc::testing {
namespace {

namespace fs = std::filesystem;

// Each helper carries one kind of upload up to its completion and returns a Pending. The test then
// edits the object on disk, found by stored_file(), and only afterwards calls complete(). owner
// and vault must be set first, since the helpers build their paths and tokens from them.
class StoredBytesTest : public ServiceTest {
 protected:
  // An upload through the API, not yet completed.
  struct Pending {
    std::string complete_path;
    // Empty when the upload's answer carries no version_id; complete() sends it on as it is.
    std::string version_id;
  };

  Pending upload(const std::string& upload_path, const std::string& bytes, const std::string& complete_path,
                 const std::string& type = "application/octet-stream") {
    auto up = post_bytes(upload_path, bytes, owner.access_token, type);
    EXPECT_EQ(up->status, 200) << up->body;
    return {complete_path, parse(up).value("version_id", "")};
  }
  // The checksum is taken from the bytes as uploaded, never from the store, so after a change on
  // disk the completion claims something the store no longer holds.
  Result complete(const Pending& p, const std::string& bytes) {
    return post(p.complete_path, {{"version_id", p.version_id}, {"checksum_sha256", sha256_hex(bytes)}},
                owner.access_token);
  }

  // Each kind of upload: starts one of these bytes and answers it.
  Pending attachment(const std::string& bytes) {
    const std::string base = "/api/mindmaps/" + vault + "/attachments/";
    // The size given is the true length of the upload, so a later size_mismatch can only come from
    // the change made on disk.
    auto init = post(base + "init", {{"name", "a.bin"}, {"size", bytes.size()}}, owner.access_token);
    EXPECT_EQ(init->status, 201) << init->body;
    const std::string id = parse(init)["attachment_id"];
    return upload(parse(init)["upload_url"], bytes, base + id + "/complete");
  }
  std::string create_share(const std::string& package) {
    auto r = post(shares(), share_body(package.size()), owner.access_token);
    EXPECT_EQ(r->status, 201) << r->body;
    return parse(r).value("share_id", "");
  }
  Pending share_package(const std::string& bytes) {
    const std::string sid = create_share(bytes);
    return upload(shares() + "/" + sid + "/upload", bytes, shares() + "/" + sid + "/complete");
  }
  Pending share_file(const std::string& bytes) {
    // The prefix makes the package 11 bytes longer than the file, so stored_file(bytes) cannot
    // pick the package by mistake.
    const std::string package = "package of " + bytes;
    const std::string sid = create_share(package);
    const Pending p = upload(shares() + "/" + sid + "/upload", package, shares() + "/" + sid + "/complete");
    // An untouched package completes with 204, which also shows that complete() succeeds when
    // nothing was changed.
    EXPECT_EQ(complete(p, package)->status, 204);
    auto init = post(shares() + "/" + sid + "/attachments",
                     {{"name", "f.txt"}, {"content_type", "text/plain"}, {"size", bytes.size()}}, owner.access_token);
    EXPECT_EQ(init->status, 201) << init->body;
    const std::string fid = parse(init)["attachment_id"];
    return upload(parse(init)["upload_url"], bytes, shares() + "/" + sid + "/attachments/" + fid + "/complete");
  }
  // Serves both publication kinds. The size given is 0 even for publication_payload(), whose
  // non-empty upload is still expected to be taken.
  void start_publication() {
    auto r = post(publication(),
                  {{"title", "Plans"},
                   {"content_type", "application/vnd.cobaltnest.publication+json"},
                   {"size_bytes", 0},
                   {"include_attachments", true},
                   {"branding_mode", "cobaltnest"}},
                  owner.access_token);
    EXPECT_EQ(r->status, 201) << r->body;
  }
  Pending publication_file(const std::string& bytes) {
    start_publication();
    auto init = post(publication() + "/attachments",
                     {{"name", "f.html"}, {"content_type", "text/html"}, {"size", bytes.size()}}, owner.access_token);
    EXPECT_EQ(init->status, 201) << init->body;
    const std::string fid = parse(init)["attachment_id"];
    // The upload repeats the text/html announced at init instead of the default type.
    return upload(parse(init)["upload_url"], bytes, publication() + "/attachments/" + fid + "/complete", "text/html");
  }
  Pending publication_payload(const std::string& bytes) {
    start_publication();
    return upload(publication() + "/upload", bytes, publication() + "/complete",
                  "application/vnd.cobaltnest.publication+json");
  }

  // The one stored object holding exactly these bytes.
  fs::path stored_file(const std::string& bytes) const {
    // The search goes by content because the tests do not know how the store names its objects. It
    // needs the bytes to be unique, as the first match is returned.
    for (const auto& e : fs::recursive_directory_iterator(data.path() / "objects")) {
      // Comparing lengths first avoids reading objects that cannot match.
      if (!e.is_regular_file() || e.file_size() != bytes.size()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      // The extra parentheses round the first iterator keep this from being parsed as a function
      // declaration.
      const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (held == bytes) return e.path();
    }
    // This records a failure without ending the test, and the caller goes on with an empty path.
    ADD_FAILURE() << "no stored object holds " << bytes;
    return {};
  }

  std::string shares() const { return "/api/mindmaps/" + vault + "/shares"; }
  std::string publication() const { return "/api/mindmaps/" + vault + "/publication"; }
  static json share_body(std::size_t size) {
    return {{"name", "Plans.cbnshare"},
            {"scope", "map"},
            {"include_attachments", true},
            {"content_type", "application/vnd.cobaltnest.share+json"},
            {"size_bytes", size},
            {"encryption_meta",
             {{"format", "duskfold-share-v1"},
              {"algorithm", "aes-256-gcm"},
              {"kdf", "argon2id"},
              {"salt_b64", "AAAAAAAAAAAAAAAAAAAAAA=="},
              {"memory_kib", 65536},
              {"iterations", 3},
              {"parallelism", 1}}}};
  }

  Account owner;
  std::string vault;
};

// Five kinds times three changes give 15 runs, each with its own vault and its own bytes.
TEST_F(StoredBytesTest, ACompletionRefusesStoredBytesThatAreNotWhatWasUploaded) {
  owner = sign_up("owner");
  struct Kind {
    const char* name;
    std::function<Pending(const std::string&)> start;
  };
  const Kind kinds[] = {
      {"attachment",
       [this](const std::string& b) {
         return attachment(b);
       }},
      {"share package",
       [this](const std::string& b) {
         return share_package(b);
       }},
      {"share file",
       [this](const std::string& b) {
         return share_file(b);
       }},
      {"publication file",
       [this](const std::string& b) {
         return publication_file(b);
       }},
      {"publication payload",
       [this](const std::string& b) {
         return publication_payload(b);
       }},
  };
  struct Change {
    const char* name;
    std::function<void(const fs::path&)> apply;
    const char* code;
  };
  // A shorter object was once refused as a wrong checksum for shares and
  // publications, and as the wrong size for attachments; it is the size.
  const Change changes[] = {
      {"cut short", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) - 1); }, "size_mismatch"},
      {"grown", [](const fs::path& f) { std::ofstream(f, std::ios::binary | std::ios::app) << "!"; }, "size_mismatch"},
      {"one byte changed",
       [](const fs::path& f) {
         // Opening for both reading and writing keeps the contents; writing alone would truncate
         // the file and turn this into a size change. The put lands at offset 0, so the length
         // stays the same.
         std::fstream io(f, std::ios::binary | std::ios::in | std::ios::out);
         io.put('#');
       },
       "checksum_mismatch"},
  };
  int n = 0;
  for (const auto& kind : kinds) {
    for (const auto& change : changes) {
      SCOPED_TRACE(std::string(kind.name) + ", " + change.name);
      vault = create_vault(owner);  // one publication per vault
      // The counter keeps the bytes unique across runs for stored_file(). The first text, "stored
      // bytes number 1", has 21 bytes: cut short it has 20, grown 22, and with its first byte
      // changed still 21.
      const std::string bytes = "stored bytes number " + std::to_string(++n);
      const Pending pending = kind.start(bytes);
      // The change has to fall between the upload and the completion, since the upload itself must
      // succeed with intact bytes.
      change.apply(stored_file(bytes));
      auto r = complete(pending, bytes);
      // Without an answer the lines below would have nothing to read, so the whole test stops
      // here.
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 400) << r->body;
      EXPECT_EQ(parse(r)["code"], change.code) << r->body;
    }
  }
}

}  // namespace
}  // namespace cbn::svc::testing
