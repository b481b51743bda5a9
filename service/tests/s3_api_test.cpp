// The API with its objects in an S3 bucket: browsers upload and download
// by signed addresses, the service checks what was stored before a file
// becomes available.
#include <chrono>
#include <functional>
#include <latch>
#include <set>
#include <thread>

#include "s3_gateway_support.h"
#include "test_support.h"

namespace cbn::svc::testing {
namespace {

// Drives the running service and a real S3 gateway together, checking that a record only ever
// serves the bytes its completion named. The usual path is a slot from the API, a PUT straight to
// the store with the slot's headers, a completion naming the stored version and its SHA-256, then
// a read through a signed address or the API. SetUp fills the shared gateway settings and sets the
// clock before the service starts, and an order other than this would sign for nothing. Helpers
// that read the bucket directly let a test compare the API's answers with what is stored.
class S3ApiTest : public ServiceTest {
 protected:
  // The order matters: settings() reads gateway, so it has to be filled before start(). GTEST_SKIP
  // returns from here at once, so without a gateway no service is started and the test body does
  // not run.
  void SetUp() override {
    auto s = gateway_settings();
    if (!s) GTEST_SKIP() << "no S3 gateway configured: run these through make check-objectstore";
    gateway = *s;
    // Signed addresses carry the service's time; the gateway checks it against its own.
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Moves the test clock by the difference instead of setting it. A clock standing at 1000 with
    // real time at 5000 is advanced by 4000; a clock ahead of real time gets a negative step.
    clock.advance_s(now - clock.now_s());
    start();
  }
  // Read when the service starts, so a test that changes orphan_min_age has to restart the service
  // before the new value counts.
  Settings settings() const override {
    Settings s = ServiceTest::settings();
    s.s3_bucket = gateway.bucket;
    s.s3_endpoint = gateway.endpoint;
    s.s3_region = gateway.region;
    s.s3_access_key = gateway.access_key;
    s.s3_secret_key = gateway.secret_key;
    s.orphan_min_age = orphan_min_age;
    return s;
  }
  // The bytes a record names, read from the bucket itself.
  std::string stored_bytes(const std::string& table, const std::string& id) {
    // Uses a store of its own with the real clock, so a test that shifts the service's clock does
    // not disturb this read. Locals are destroyed in reverse order, so the directory and the clock
    // outlive the store built on them.
    TempDir spool;
    SystemClock now;
    S3ObjectStore bucket(gateway, spool.path(), now);
    // A table name cannot be a bound parameter, so it is joined into the SQL; callers pass fixed
    // names from this file. The id is bound.
    const std::string key = stored_value("SELECT object_key FROM " + table + " WHERE id = ?", {id});
    auto r = bucket.open(key);
    if (!r) return "<missing " + key + ">";
    std::string out(r->size(), '\0');
    // A read may return less than was asked, so the loop goes on from where the last one ended:
    // for 26 bytes, a first read of 10 leaves at = 10 and asks for 16 more. A read of 0 ends it,
    // since at would never advance. Failures come back as marker text, which then shows up in the
    // caller's comparison.
    for (std::uint64_t at = 0; at < r->size();) {
      const auto n = r->read(at, out.data() + at, static_cast<std::size_t>(r->size() - at));
      if (n == 0) return "<cut short>";
      at += n;
    }
    return out;
  }
  // Ends with a slash, ready for "init" or an attachment id. The listing has no trailing slash, so
  // tests spell that path out.
  static std::string files(const std::string& vault) { return "/api/mindmaps/" + vault + "/attachments/"; }

  // Declares the size before anything is uploaded, and the address handed back admits only a body
  // of that length. The size passed here therefore has to equal the length of the later PUT unless
  // a refusal is wanted. A status other than 201 is reported but does not stop the test.
  json init_file(const Account& a, const std::string& vault, std::size_t size) {
    auto r = post(files(vault) + "init",
                  {{"name", "report.pdf"}, {"content_type", "application/pdf"}, {"size", size}, {"node_id", "n1"}},
                  a.access_token);
    EXPECT_EQ(r->status, 201) << r->body;
    return parse(r);
  }
  // The checksum is computed from the bytes passed here, not from what was uploaded, so a test can
  // claim one content and store another. An empty version stands for the latest upload.
  Result complete(const Account& a, const std::string& vault, const json& slot, const std::string& version,
                  const std::string& bytes) {
    return post(files(vault) + slot["attachment_id"].get<std::string>() + "/complete",
                {{"version_id", version}, {"checksum_sha256", sha256_hex(bytes)}}, a.access_token);
  }
  // The added slash makes the whole endpoint match: an endpoint on port 90 would otherwise also be
  // a prefix of an address on port 9000. Addresses served by the API are relative paths and fail
  // this check.
  bool absolute_to_store(const std::string& url) const { return url.rfind(gateway.endpoint + "/", 0) == 0; }

  // A PUT as the web app sends it: the address with the headers the slot gave.
  static Result put_slot(const json& slot, const std::string& bytes) {
    // The slot's headers are sent exactly as given because the signature covers them. The call
    // below is qualified since this member hides the namespace function of the same name.
    UploadAddress a{slot["upload_url"], {}};
    for (const auto& [k, v] : slot["upload_headers"].items()) a.headers.emplace_back(k, v.get<std::string>());
    return testing::put_slot(a, bytes);
  }
  // Gives an empty string both when no response came and when the header is absent. Completion
  // reads an empty version as "the latest upload", so tests that depend on a particular version
  // assert that this is not empty first.
  static std::string version_of(const Result& r) { return r ? r->header("x-amz-version-id") : ""; }

  // Runs each of fns on its own thread, all released at once.
  static void race(const std::vector<std::function<void()>>& fns) {
    // The latch counts one arrival per function, so with two functions neither runs until both
    // threads exist. This makes the requests overlap far more often than starting threads one
    // after another would, though it does not force an order.
    std::latch start(static_cast<std::ptrdiff_t>(fns.size()));
    std::vector<std::thread> threads;
    for (const auto& fn : fns) {
      // Capturing fn by reference is sound because it refers to an element of fns, and every
      // thread is joined before this function returns. The joins also make what the threads wrote
      // visible to the caller.
      threads.emplace_back([&start, &fn] {
        start.arrive_and_wait();
        fn();
      });
    }
    for (auto& t : threads) t.join();
  }

  // Filled by SetUp from the environment's gateway and shared by the service's settings and the
  // stores that tests open themselves.
  S3Settings gateway;
  // An hour keeps uploads made during a test out of the sweep's reach. The sweep test lowers it to
  // zero.
  std::chrono::seconds orphan_min_age{60 * 60};
};

// Follows one file through upload, completion, download, copy and deletion, then does the same for
// vault content, which takes the API road into the same bucket.
TEST_F(S3ApiTest, FilesGoStraightToTheStoreAndComeBackBySignedAddresses) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string bytes = "ciphertext of a pdf, uploaded by the browser itself";

  const json slot = init_file(alice, vault, bytes.size());
  const std::string url = slot["upload_url"];
  ASSERT_TRUE(absolute_to_store(url)) << url;
  // Compares the whole header object, so an extra or missing header fails too. The type is the
  // generic one although the file was declared as a PDF: the store only sees ciphertext.
  EXPECT_EQ(slot["upload_headers"], json({{"Content-Type", "application/octet-stream"}, {"x-amz-acl", "private"}}));
  auto up = put_slot(slot, bytes);
  ASSERT_EQ(up->status, 200) << up->body;
  const std::string version = up->header("x-amz-version-id");
  ASSERT_FALSE(version.empty());
  auto done = complete(alice, vault, slot, version, bytes);
  ASSERT_EQ(done->status, 200) << done->body;
  EXPECT_EQ(parse(done)["status"], "available");
  // A client that lost the first answer can repeat the same completion and gets success again.
  EXPECT_EQ(complete(alice, vault, slot, version, bytes)->status, 200) << "completing twice";

  const std::string aid = slot["attachment_id"];
  const json ticket = parse(get(files(vault) + aid + "/download", alice.access_token));
  ASSERT_TRUE(absolute_to_store(ticket["download_url"])) << ticket.dump();
  EXPECT_EQ(get_from(ticket["download_url"])->body, bytes);

  // An upload to the same address after completion changes nothing.
  ASSERT_EQ(put_slot(slot, std::string(bytes.size(), 'x'))->status, 200);
  // The later PUT used the same length, as the signature demands, and made a newer version. Both
  // roads, the signed address and the API's own content path, have to keep to the version named at
  // completion and not the latest one.
  EXPECT_EQ(get_from(parse(get(files(vault) + aid + "/download", alice.access_token))["download_url"])->body, bytes);
  EXPECT_EQ(get(files(vault) + aid + "/content", alice.access_token)->body, bytes);

  // The copy is made before its source is deleted, so the reads below show that it does not depend
  // on the source's stored bytes.
  auto copied = post(files(vault) + aid + "/copy", {{"node_id", "n2"}}, alice.access_token);
  ASSERT_EQ(copied->status, 201) << copied->body;
  const std::string copy_id = parse(copied)["id"];
  ASSERT_EQ(del(files(vault) + aid, alice.access_token)->status, 204);
  // Reuses the ticket issued before the deletion. Its signature is still valid, so 404 shows that
  // the bytes are gone, where a 403 would only show a refused address.
  EXPECT_EQ(get_from(ticket["download_url"])->status, 404) << "the deleted file's bytes stayed in the bucket";
  EXPECT_EQ(get(files(vault) + copy_id + "/content", alice.access_token)->body, bytes);

  // Vault content still goes through the API, into the bucket.
  const std::string blob_path = "/api/mindmaps/" + vault;
  // The first save's version id is kept: after the second save, the plain read gives the new
  // content and the read naming that id still gives the old one.
  auto saved = post_bytes(blob_path + "/upload", "sealed document", alice.access_token);
  ASSERT_EQ(saved->status, 200) << saved->body;
  ASSERT_EQ(post_bytes(blob_path + "/upload", "sealed document two", alice.access_token)->status, 200);
  EXPECT_EQ(get(blob_path + "/blob", alice.access_token)->body, "sealed document two");
  EXPECT_EQ(
      get(blob_path + "/blob?version_id=" + parse(saved)["version_id"].get<std::string>(), alice.access_token)->body,
      "sealed document");
  ASSERT_EQ(del(blob_path, alice.access_token)->status, 204);
  // Deleting the vault takes its attachments along, the copy included.
  EXPECT_EQ(get(files(vault) + copy_id + "/content", alice.access_token)->status, 404);
}

// Goes through a completion with no upload, one with wrong bytes and one with right bytes, all on
// the same slot, so each refusal also has to leave the slot usable.
TEST_F(S3ApiTest, CompletionChecksWhatTheStoreHolds) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string bytes(100, 'c');
  const json slot = init_file(alice, vault, bytes.size());
  const std::string url = slot["upload_url"];

  auto early = complete(alice, vault, slot, "", bytes);
  EXPECT_EQ(early->status, 409);
  EXPECT_EQ(parse(early)["code"], "upload_missing");

  // Other bytes of the signed length reach the store and are refused at
  // completion; any other length never reaches it.
  auto other = put_slot(slot, std::string(100, 'd'));
  ASSERT_EQ(other->status, 200);
  auto r = complete(alice, vault, slot, version_of(other), bytes);
  EXPECT_EQ(r->status, 400) << r->body;
  EXPECT_EQ(parse(r)["code"], "checksum_mismatch");
  // The refused completion leaves the record pending, which is what lets the last completion below
  // succeed.
  EXPECT_EQ(parse(get("/api/mindmaps/" + vault + "/attachments", alice.access_token))[0]["status"], "pending");
  // One byte short (99), one byte over (101) and far over (20480) against the signed length of
  // 100. None adds a version, so the stored uploads stay as they were.
  for (const std::string& stored : {bytes.substr(1), bytes + "c", std::string(20 * 1024, 'c')}) {
    SCOPED_TRACE(stored.size());
    EXPECT_EQ(put_slot(slot, stored)->status, 403);
  }
  // This upload is newer than the one made of 'd', so the completion without a version picks it
  // and the checksum matches.
  auto up = put_slot(slot, bytes);
  ASSERT_EQ(up->status, 200);
  auto ok = complete(alice, vault, slot, "", bytes);  // no version: the latest upload
  EXPECT_EQ(ok->status, 200) << ok->body;
}

// Races a valid completion against an invalid one for each kind of record that takes uploads.
// Whatever the order, the refused one must not delete or replace what the valid one was
// acknowledged for.
TEST_F(S3ApiTest, ABadCompletionBesideAGoodOneLeavesTheGoodBytes) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string shares = "/api/mindmaps/" + vault + "/shares";
  const std::string pub = "/api/mindmaps/" + vault + "/publication";
  // Publication files need a publication that includes attachments, so it is made before any slot
  // is asked for.
  ASSERT_EQ(post(pub, {{"title", "Plan"}, {"include_attachments", true}}, alice.access_token)->status, 201);
  auto share = post(shares,
                    {{"name", "For Bob"},
                     {"include_attachments", true},
                     {"content_type", "application/vnd.cobaltnest.share+json"},
                     {"size_bytes", 1}},
                    alice.access_token);
  // Only a parent for the share file slots; its own one-byte package is never uploaded or
  // completed.
  const std::string with_files = parse(share)["share_id"];
  const std::string good = "the bytes the owner sealed";
  // Has the same length as the good bytes, 26, because the store would refuse another length and
  // the bad upload would then have no version to name.
  const std::string other(good.size(), 'x');

  // Describes one kind of record so that a single loop can test all of them. Each slot() call
  // creates a new record, so no round starts from one already completed, and it copies the kind's
  // own id field into "id" for the loop to read.
  struct Road {
    const char* name;
    const char* table;
    std::function<json()> slot;  // the slot answer; "id" is the record's id
    std::function<std::string(const std::string& id)> complete_path;
  };
  const json file_body = {{"name", "a.png"}, {"content_type", "image/png"}, {"size", good.size()}};
  const Road roads[] = {
      {"attachment", "attachments",
       [&] {
         json s = init_file(alice, vault, good.size());
         s["id"] = s["attachment_id"];
         return s;
       },
       [&](const std::string& id) {
         return files(vault) + id + "/complete";
       }},
      {"share package", "shares",
       [&] {
         json s = parse(post(shares,
                             {{"name", "For Bob"},
                              {"include_attachments", false},
                              {"content_type", "application/vnd.cobaltnest.share+json"},
                              {"size_bytes", good.size()}},
                             alice.access_token));
         s["id"] = s["share_id"];
         return s;
       },
       [&](const std::string& id) {
         return shares + "/" + id + "/complete";
       }},
      {"share file", "share_attachments",
       [&] {
         json s = parse(post(shares + "/" + with_files + "/attachments", file_body, alice.access_token));
         s["id"] = s["attachment_id"];
         return s;
       },
       [&](const std::string& id) {
         return shares + "/" + with_files + "/attachments/" + id + "/complete";
       }},
      {"publication file", "publication_files",
       [&] {
         json s = parse(post(pub + "/attachments", file_body, alice.access_token));
         s["id"] = s["attachment_id"];
         return s;
       },
       [&](const std::string& id) {
         return pub + "/attachments/" + id + "/complete";
       }},
  };
  // Even rounds send the wrong checksum with the good version, odd rounds the good checksum with
  // the wrong version, so each kind gets three of both. Several rounds give the two requests a
  // chance to meet in different orders.
  constexpr int kRounds = 6;
  for (const auto& road : roads) {
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(std::string(road.name) + " round " + std::to_string(round));
      const json slot = road.slot();
      ASSERT_TRUE(slot.contains("upload_url")) << slot.dump();
      const std::string id = slot["id"];
      const std::string good_version = version_of(put_slot(slot, good));
      // The bad one names the good upload with a wrong checksum, or an
      // upload of other bytes under the good checksum.
      std::string bad_version = good_version;
      // In rounds 0, 2 and 4 both requests name the same stored version, so cleaning up after the
      // bad one would destroy the good one's bytes.
      std::string bad_checksum = sha256_hex(other);
      // In rounds 1, 3 and 5 the wrong bytes are uploaded last and are the latest version. A
      // completion that took the latest upload in place of the named one would fail here.
      if (round % 2 == 1) {
        bad_version = version_of(put_slot(slot, other));
        bad_checksum = sha256_hex(good);
      }
      ASSERT_FALSE(good_version.empty());
      ASSERT_FALSE(bad_version.empty());
      // Each thread writes only its own optional, so no lock is needed, and both are read after
      // race() has joined the threads.
      std::optional<Result> good_answer, bad_answer;
      race({[&] {
              good_answer =
                  post(road.complete_path(id), {{"version_id", good_version}, {"checksum_sha256", sha256_hex(good)}},
                       alice.access_token);
            },
            [&] {
              bad_answer = post(road.complete_path(id),
                                {{"version_id", bad_version}, {"checksum_sha256", bad_checksum}}, alice.access_token);
            }});
      // The optionals are set by now; this asks whether each request got a response at all, before
      // the lines below look into it.
      ASSERT_TRUE(*good_answer && *bad_answer);
      // A range, because attachments answer 200 and the other kinds 204.
      ASSERT_LT((*good_answer)->status, 300) << (*good_answer)->body;
      // The exact refusal depends on which request got there first, so only a server error is
      // ruled out.
      EXPECT_NE((*bad_answer)->status, 500) << (*bad_answer)->body;
      // Reads the object named by the record, past the API, so an acknowledged completion whose
      // bytes were removed or swapped is caught even if the API still calls it complete.
      EXPECT_EQ(stored_bytes(road.table, id), good) << "an acknowledged completion lost its bytes";
    }
  }
  // The completed file still downloads.
  const json last = parse(get("/api/mindmaps/" + vault + "/attachments", alice.access_token));
  ASSERT_FALSE(last.empty());
  const json ticket = parse(get(files(vault) + last[0]["id"].get<std::string>() + "/download", alice.access_token));
  EXPECT_EQ(get_from(ticket["download_url"])->body, good);
}

// Completions of one publication file released together: of two uploads,
// one names its version and the other is told a newer one won; two of the
// same upload both succeed. Neither may find the publish gone.
TEST_F(S3ApiTest, RacingPublicationFileCompletionsAgreeOnOneUpload) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string pub = "/api/mindmaps/" + vault + "/publication";
  ASSERT_EQ(post(pub, {{"title", "Plan"}, {"include_attachments", true}}, alice.access_token)->status, 201);
  const std::string bytes = "sealed publication file";
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    // Even rounds complete one upload twice, odd rounds two uploads of equal bytes. With the
    // checksums alike, only the version tells the two requests apart.
    const bool same_upload = round % 2 == 0;
    SCOPED_TRACE(std::string(same_upload ? "one upload" : "two uploads") + " round " + std::to_string(round));
    const json slot =
        parse(post(pub + "/attachments", {{"name", "a.png"}, {"content_type", "image/png"}, {"size", bytes.size()}},
                   alice.access_token));
    const std::string id = slot["attachment_id"];
    const std::string first = version_of(put_slot(slot, bytes));
    const std::string second = same_upload ? first : version_of(put_slot(slot, bytes));
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    std::optional<Result> a, b;
    auto finish = [&](std::optional<Result>& answer, const std::string& version) {
      answer = post(pub + "/attachments/" + id + "/complete",
                    {{"version_id", version}, {"checksum_sha256", sha256_hex(bytes)}}, alice.access_token);
    };
    race({[&] { finish(a, first); },
          [&] {
            finish(b, second);
          }});
    ASSERT_TRUE(*a && *b);
    // (One that starts after the other finished finds the file complete: 204.)
    const int won = ((*a)->status == 204) + ((*b)->status == 204);
    EXPECT_GE(won, same_upload ? 2 : 1) << (*a)->body << " / " << (*b)->body;
    for (const Result* r : {&*a, &*b}) {
      if ((*r)->status == 204) continue;
      EXPECT_EQ((*r)->status, 409) << (*r)->body;
      EXPECT_EQ(parse(*r)["code"], "version_mismatch") << (*r)->body;
    }
    EXPECT_EQ(stored_value("SELECT complete FROM publication_files WHERE id = ?", {id}), "1");
    const std::string named = stored_value("SELECT upload_version FROM publication_files WHERE id = ?", {id});
    EXPECT_TRUE(named == first || named == second) << named;
    // With a single winner the record has to name the winner's upload. With two, either version is
    // acceptable, which the check above covers.
    if (won == 1) {
      EXPECT_EQ(named, (*a)->status == 204 ? first : second);
    }
    EXPECT_EQ(stored_bytes("publication_files", id), bytes);
  }
  // Publishing after all the races shows that they left the publication itself in place and able
  // to complete.
  const std::string payload = R"({"title":"Plan"})";
  ASSERT_EQ(
      post_bytes(pub + "/upload", payload, alice.access_token, "application/vnd.cobaltnest.publication+json")->status,
      200);
  EXPECT_EQ(post(pub + "/complete", {{"version_id", ""}, {"checksum_sha256", sha256_hex(payload)}}, alice.access_token)
                ->status,
            204);
}

// Prepares one case of each kind the sweep has to tell apart, confirms that they are in the
// bucket, restarts the service and looks again. The completed file and the vault content have to
// survive.
TEST_F(S3ApiTest, TheSweepTakesUploadsNeverCompletedAndVersionsNoRecordNames) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string bytes = "sealed file bytes";
  const json done = init_file(alice, vault, bytes.size());
  const std::string named = version_of(put_slot(done, bytes));
  ASSERT_EQ(complete(alice, vault, done, named, bytes)->status, 200);
  // Uploaded after completion to the same slot, so it is newer than the version the record names.
  // The sweep has to go by the name, not by age or by being latest.
  const std::string replaced_nothing = version_of(put_slot(done, std::string(bytes.size(), 'y')));
  const json abandoned = init_file(alice, vault, bytes.size());
  const std::string never_completed = version_of(put_slot(abandoned, bytes));
  // Records made before records named their slot wait under the bare key.
  const json older = init_file(alice, vault, bytes.size());
  const json older_share = parse(post("/api/mindmaps/" + vault + "/shares",
                                      {{"name", "For Bob"},
                                       {"include_attachments", false},
                                       {"content_type", "application/vnd.cobaltnest.share+json"},
                                       {"size_bytes", bytes.size()}},
                                      alice.access_token));
  // Turns a fresh record into the older form: rtrim drops the trailing '#', so "k#" becomes "k".
  // The upload address was issued before and stays as it was.
  stored_rows("UPDATE attachments SET object_key = rtrim(object_key, '#') WHERE id = ?",
              {older["attachment_id"].get<std::string>()});
  stored_rows("UPDATE shares SET object_key = rtrim(object_key, '#') WHERE id = ?",
              {older_share["share_id"].get<std::string>()});
  ASSERT_FALSE(version_of(put_slot(older, bytes)).empty());
  ASSERT_FALSE(version_of(put_slot(older_share, bytes)).empty());
  ASSERT_EQ(post_bytes("/api/mindmaps/" + vault + "/upload", "sealed document", alice.access_token)->status, 200);

  TempDir spool;
  SystemClock now;
  S3ObjectStore bucket(gateway, spool.path(), now);
  // Finds a record's versions by its id within the key and returns what follows the first '#': a
  // key ending in "id#7" gives "7". Shares carry share_id where attachments carry attachment_id,
  // hence the nested fallback.
  auto versions_of = [&](const json& slot) {
    const std::string id = slot.value("attachment_id", slot.value("share_id", ""));
    std::set<std::string> out;
    for (const auto& o : bucket.list()) {
      if (o.key.find(id) != std::string::npos) out.insert(o.key.substr(o.key.find('#') + 1));
    }
    return out;
  };
  // Without this look beforehand, the empty sets expected after the sweep would also pass if the
  // uploads had never been stored.
  ASSERT_EQ(versions_of(done), (std::set<std::string>{named, replaced_nothing}));
  ASSERT_EQ(versions_of(abandoned), std::set<std::string>{never_completed});

  // Must be set before the restart, which is when the service takes its settings anew. At zero,
  // uploads made a moment ago are already old enough.
  orphan_min_age = std::chrono::seconds(0);
  restart();  // the sweep runs at start
  EXPECT_EQ(versions_of(done), std::set<std::string>{named}) << "a version no record names stayed";
  EXPECT_EQ(versions_of(abandoned), std::set<std::string>{}) << "an upload never completed stayed";
  EXPECT_EQ(versions_of(older), std::set<std::string>{}) << "an older record's upload never completed stayed";
  EXPECT_EQ(versions_of(older_share), std::set<std::string>{}) << "an older share's upload never completed stayed";
  EXPECT_EQ(get(files(vault) + done["attachment_id"].get<std::string>() + "/content", alice.access_token)->body, bytes);
  EXPECT_EQ(get("/api/mindmaps/" + vault + "/blob", alice.access_token)->body, "sealed document");
  // The version named here has been swept, so there is nothing to complete.
  EXPECT_EQ(complete(alice, vault, abandoned, never_completed, bytes)->status, 409);
  // The older record still takes a new upload.
  const std::string again = version_of(put_slot(older, bytes));
  ASSERT_EQ(complete(alice, vault, older, again, bytes)->status, 200);
  EXPECT_EQ(get(files(vault) + older["attachment_id"].get<std::string>() + "/content", alice.access_token)->body,
            bytes);
}

// Stores the same HTML page as a share package, a share file and an attachment, then checks the
// type and disposition on each download. Shown inline as HTML, the script in it would run in the
// browser.
TEST_F(S3ApiTest, DownloadsAreServedAsTheRecordedTypeAndNeverInline) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string shares = "/api/mindmaps/" + vault + "/shares";
  const std::string page = "<script>alert(document.domain)</script>";
  const json slot = parse(post(shares,
                               {{"name", "For Bob"},
                                {"include_attachments", true},
                                {"content_type", "application/vnd.cobaltnest.share+json"},
                                {"size_bytes", page.size()}},
                               alice.access_token));
  const std::string sid = slot["share_id"];
  // A page sent as HTML in place of the signed type never reaches the store.
  EXPECT_EQ(put_to(slot["upload_url"], page, {{"x-amz-acl", "private"}}, "text/html")->status, 403);
  auto up = put_slot(slot, page);
  ASSERT_EQ(up->status, 200);
  ASSERT_EQ(post(shares + "/" + sid + "/complete",
                 {{"version_id", version_of(up)}, {"checksum_sha256", sha256_hex(page)}}, alice.access_token)
                ->status,
            204);
  const json fslot =
      parse(post(shares + "/" + sid + "/attachments",
                 {{"name", "page.html"}, {"content_type", "text/html"}, {"size", page.size()}}, alice.access_token));
  ASSERT_EQ(put_slot(fslot, page)->status, 200);
  const std::string fid = fslot["attachment_id"];
  ASSERT_EQ(post(shares + "/" + sid + "/attachments/" + fid + "/complete",
                 {{"version_id", ""}, {"checksum_sha256", sha256_hex(page)}}, alice.access_token)
                ->status,
            204);
  const json attachment = init_file(alice, vault, page.size());
  ASSERT_EQ(put_slot(attachment, page)->status, 200);
  ASSERT_EQ(complete(alice, vault, attachment, "", page)->status, 200);

  // The first two addresses are asked for without a token, as a share's reader does; the
  // attachment needs the owner's. The last type is the generic one, although init_file declared a
  // PDF.
  const struct {
    const char* what;
    std::string address;
    const char* type;
  } reads[] = {
      {"share package", parse(client().get("/share/" + sid))["download_url"], "application/vnd.cobaltnest.share+json"},
      {"share file", parse(client().get("/share/" + sid + "/attachments/" + fid + "/download"))["download_url"],
       "text/html"},
      {"attachment",
       parse(get(files(vault) + attachment["attachment_id"].get<std::string>() + "/download",
                 alice.access_token))["download_url"],
       "application/octet-stream"},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(absolute_to_store(r.address)) << r.address;
    auto got = get_from(r.address);
    ASSERT_EQ(got->status, 200);
    EXPECT_EQ(got->body, page);
    EXPECT_EQ(got->header("Content-Type"), r.type);
    // Searching from position 0 only accepts a header that begins with "attachment"; a file name
    // may follow it.
    EXPECT_EQ(got->header("Content-Disposition").rfind("attachment", 0), 0u) << got->header("Content-Disposition");
  }
}

TEST_F(S3ApiTest, TheStoreRefusesExpiredAddressesAndThoseOfAnotherVault) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  // Belongs to the same account, so the refusal below comes from the signature and not from who
  // owns the vault.
  const std::string other = create_vault(alice);
  const json slot = init_file(alice, vault, 5);
  json foreign = slot;
  std::string url = slot["upload_url"];
  // Swaps the vault id in the address and leaves the signature alone. The signature covers the
  // path, so the store rejects the changed address.
  foreign["upload_url"] = url.replace(url.find(vault), vault.size(), other);
  auto r = put_slot(foreign, "bytes");
  EXPECT_EQ(r->status, 403) << r->body;

  // Only the signing happens in the past: the clock goes back 7200 seconds for the slot and
  // forward again before the PUT. The gateway judges by its own time and finds the address
  // expired.
  clock.advance_s(-2 * 3600);  // the service signs as if two hours ago
  const json stale = init_file(alice, vault, 5);
  clock.advance_s(2 * 3600);
  auto late = put_slot(stale, "bytes");
  EXPECT_EQ(late->status, 403) << late->body;
  // The refused PUT stored nothing, so completion finds no upload.
  EXPECT_EQ(complete(alice, vault, stale, "", "bytes")->status, 409);
}

// Takes a share and a publication from creation to an anonymous read, each with one file. The
// payload is the exception among the uploads: its address is a path of the API, not of the store.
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
  EXPECT_EQ(slot["upload_headers"],
            json({{"Content-Type", "application/vnd.cobaltnest.share+json"}, {"x-amz-acl", "private"}}));
  auto up = put_slot(slot, package);
  ASSERT_EQ(up->status, 200) << up->body;
  // The declared 11 is the length of "sealed file"; another number would make the PUT below fail.
  auto fslot = parse(post(shares + "/" + sid + "/attachments",
                          {{"name", "a.png"}, {"content_type", "image/png"}, {"size", 11}, {"node_id", "n"}},
                          alice.access_token));
  ASSERT_EQ(put_slot(fslot, "sealed file")->status, 200);
  ASSERT_EQ(post(shares + "/" + sid + "/attachments/" + fslot["attachment_id"].get<std::string>() + "/complete",
                 {{"version_id", ""}, {"checksum_sha256", sha256_hex("sealed file")}}, alice.access_token)
                ->status,
            204);
  // The package is completed after its file here, while the download test above completes it
  // before, so both orders are covered.
  ASSERT_EQ(post(shares + "/" + sid + "/complete",
                 {{"version_id", up->header("x-amz-version-id")}, {"checksum_sha256", sha256_hex(package)}},
                 alice.access_token)
                ->status,
            204);

  // Sends no token: shares and publications are read by people without an account.
  auto anonymous = [&](const std::string& path) {
    return client().get(path);
  };
  const json view = parse(anonymous("/share/" + sid));
  ASSERT_TRUE(absolute_to_store(view["download_url"])) << view.dump();
  EXPECT_EQ(get_from(view["download_url"])->body, package);
  // This path answers with a redirect to the store in place of a JSON ticket, and the test follows
  // the Location header itself.
  auto redirected = anonymous("/share/" + sid + "/content");
  ASSERT_EQ(redirected->status, 302);
  EXPECT_EQ(get_from(redirected->header("Location"))->body, package);
  const json fticket =
      parse(anonymous("/share/" + sid + "/attachments/" + fslot["attachment_id"].get<std::string>() + "/download"));
  EXPECT_EQ(get_from(fticket["download_url"])->body, "sealed file");

  // Publication: a file by signed PUT; the payload, whose length nothing
  // declares before it is sent, through the API, which bounds it.
  const std::string pub = "/api/mindmaps/" + vault + "/publication";
  const json pslot = parse(post(pub, {{"title", "Plan"}, {"include_attachments", true}}, alice.access_token));
  // Compared as a whole relative path, which shows that no store address is handed out for the
  // payload.
  EXPECT_EQ(pslot["upload_url"], pub + "/upload") << pslot.dump();
  EXPECT_EQ(pslot["upload_headers"]["Content-Type"], "application/vnd.cobaltnest.publication+json");
  const json file = parse(post(
      pub + "/attachments", {{"name", "plan.txt"}, {"content_type", "text/plain"}, {"size", 10}}, alice.access_token));
  ASSERT_TRUE(absolute_to_store(file["upload_url"])) << file.dump();
  ASSERT_EQ(put_slot(file, "plain text")->status, 200);
  ASSERT_EQ(post(pub + "/attachments/" + file["attachment_id"].get<std::string>() + "/complete",
                 {{"version_id", ""}, {"checksum_sha256", sha256_hex("plain text")}}, alice.access_token)
                ->status,
            204);
  const std::string payload = R"({"title":"Plan"})";
  // Bytes that do not match the checksum are refused, and a new upload may follow.
  auto wrong = post_bytes(pub + "/upload", "{}", alice.access_token, "application/vnd.cobaltnest.publication+json");
  ASSERT_EQ(wrong->status, 200) << wrong->body;
  auto refused =
      post(pub + "/complete", {{"version_id", parse(wrong)["version_id"]}, {"checksum_sha256", sha256_hex(payload)}},
           alice.access_token);
  EXPECT_EQ(refused->status, 400) << refused->body;
  EXPECT_EQ(parse(refused)["code"], "checksum_mismatch");
  ASSERT_EQ(
      post_bytes(pub + "/upload", payload, alice.access_token, "application/vnd.cobaltnest.publication+json")->status,
      200);
  // The empty version picks the newest upload, the right payload, over the "{}" refused before it.
  // That refusal left the publication open to this second attempt.
  auto published =
      post(pub + "/complete", {{"version_id", ""}, {"checksum_sha256", sha256_hex(payload)}}, alice.access_token);
  ASSERT_EQ(published->status, 204) << published->body;
  const std::string id = pslot["id"];
  const json record = parse(anonymous("/publish/" + id));
  ASSERT_TRUE(absolute_to_store(record["download_url"])) << record.dump();
  EXPECT_EQ(get_from(record["download_url"])->body, payload);
  // Unlike the payload's address just above, the file's address in the record leads to the API,
  // which redirects to the store.
  auto file_read = anonymous(record["attachments"][0]["download_url"].get<std::string>());
  ASSERT_EQ(file_read->status, 302);
  EXPECT_EQ(get_from(file_read->header("Location"))->body, "plain text");
}

}  // namespace
}  // namespace cbn::svc::testing
