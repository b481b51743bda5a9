// The account's own records over real HTTP: the synced settings with their
// types and bounds, and account deletion with its password proof.
#include <filesystem>
#include <set>

#include "test_support.h"
#include "util/ids.h"

namespace cbn::svc::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSettings = "/api/auth/settings";
const std::string kProfile = "/api/auth/profile";
// The eight-byte PNG signature followed by 40 filler bytes: 48 bytes that begin like a picture but
// hold no image data.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'p');

class AccountSettingsTest : public ServiceTest {};

TEST_F(AccountSettingsTest, EveryKeyRoundTripsAndNullGoesBackToTheDefault) {
  Account alice = sign_up("alice");
  // Read before the first patch, so these are the values a null has to bring back later.
  const json defaults = parse(get(kSettings, alice.access_token));
  // Lists each setting once. The locale and the expiry must differ from their defaults, or the
  // null step below would prove nothing. The check mark sends non-ASCII text through the round
  // trip.
  const json chosen = {{"locale", "de-AT"},
                       {"timezone", "America/Los_Angeles"},
                       {"date_format", "us"},
                       {"accessibility_reduce_motion", true},
                       {"sync_appearance_across_devices", true},
                       {"default_share_expiry_days", 500},
                       {"default_include_attachments_on_share", false},
                       {"default_map_layout", "outline"},
                       {"default_map_theme", "focus"},
                       {"default_export_format", "markdown"},
                       {"default_node_style_preset", "rounded ✓"},
                       {"user_labels_json", "c2VhbGVk"}};
  // Fails when the service gains or loses a setting, so that this list is brought up to date with
  // it.
  ASSERT_EQ(defaults.size(), chosen.size()) << defaults.dump();
  auto r = patch(kSettings, chosen, alice.access_token);
  ASSERT_EQ(r->status, 200) << r->body;
  // The patch reply and a fresh read are compared separately: the first shows what the service
  // answered, the second what it kept.
  EXPECT_EQ(parse(r), chosen);
  EXPECT_EQ(parse(get(kSettings, alice.access_token)), chosen);

  ASSERT_EQ(patch(kSettings, {{"locale", nullptr}, {"default_share_expiry_days", nullptr}}, alice.access_token)->status,
            200);
  const json after = parse(get(kSettings, alice.access_token));
  EXPECT_EQ(after["locale"], defaults["locale"]);
  EXPECT_EQ(after["default_share_expiry_days"], defaults["default_share_expiry_days"]);
  // The second patch did not name the timezone, so it must keep its chosen value: a patch changes
  // only the keys it carries.
  EXPECT_EQ(after["timezone"], "America/Los_Angeles");
}

TEST_F(AccountSettingsTest, BadTypesAndBoundsAreRefusedAndChangeNothing) {
  Account alice = sign_up("alice");
  const json before = parse(get(kSettings, alice.access_token));
  struct Case {
    json body;
    std::string error;
  };
  // In each case the outer braces make the Case, the next the JSON object and the innermost a key
  // with its value. The numbers sit just outside the limits: 0 and 36501 around 1 to 36500, and 65
  // bytes against 64. Error texts are compared in full, so rewording a message means changing it
  // here too.
  const std::vector<Case> cases = {
      {{{"accessibility_reduce_motion", "yes"}}, "accessibility_reduce_motion must be true or false"},
      {{{"sync_appearance_across_devices", 1}}, "sync_appearance_across_devices must be true or false"},
      {{{"default_share_expiry_days", 0}}, "default_share_expiry_days must be a whole number of days from 1 to 36500"},
      {{{"default_share_expiry_days", 2.5}},
       "default_share_expiry_days must be a whole number of days from 1 to 36500"},
      {{{"default_share_expiry_days", "7"}},
       "default_share_expiry_days must be a whole number of days from 1 to 36500"},
      {{{"default_share_expiry_days", 36501}},
       "default_share_expiry_days must be a whole number of days from 1 to 36500"},
      {{{"locale", 5}}, "locale must be a text"},
      {{{"date_format", json::array({"iso"})}}, "date_format must be a text"},
      {{{"timezone", std::string(65, 'z')}}, "timezone is too long: at most 64 bytes"},
      {{{"default_node_style_preset", "a\nb"}}, "default_node_style_preset must not contain control characters"},
      {{{"user_labels_json", json::array()}}, "user_labels_json must be a text"},
      {{{"theme", "dark"}}, "Unknown setting: theme"},
      // One bad key spoils the whole patch.
      {{{"locale", "fr"}, {"default_map_theme", false}}, "default_map_theme must be a text"},
  };
  for (const auto& c : cases) {
    auto r = patch(kSettings, c.body, alice.access_token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << c.body.dump();
    EXPECT_EQ(parse(r)["error"], c.error) << c.body.dump();
  }
  // The body is valid JSON but an array, not an object of settings, so it must be refused as well.
  EXPECT_EQ(client().patch(kSettings.c_str(), bearer(alice.access_token), "[1]", "application/json")->status, 400);
  // One comparison after the loop covers all the refused patches, including the valid locale that
  // travelled with a bad key.
  EXPECT_EQ(parse(get(kSettings, alice.access_token)), before);
}

// fill gives an account records and files of many kinds, while stored_files and rows look at the
// disk and the database directly, so the tests need not take the service's word for what is gone.
class AccountDeletionTest : public ServiceTest {
 protected:
  // Every stored file under the data folder's object and feedback folders.
  std::set<std::string> stored_files() const {
    std::set<std::string> out;
    for (const char* dir : {"objects", "feedback"}) {
      const fs::path root = data.path() / dir;
      // A folder may not exist before something is stored in it, and the iterator would throw on a
      // missing path.
      if (!fs::exists(root)) continue;
      for (const auto& e : fs::recursive_directory_iterator(root)) {
        // Relative paths in a sorted set make two snapshots comparable with ==, whatever order the
        // folders are walked in.
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), data.path()).string());
      }
    }
    return out;
  }
  std::int64_t rows(const std::string& sql, const std::string& user_id) const {
    const std::string n = stored_value(sql, {user_id});
    // An empty result becomes -1, so a query that gave no value cannot pass for the count of 0 the
    // deletion test expects.
    return n.empty() ? -1 : std::stoll(n);
  }
  // Finds the id by username, so it has to be called while the account still exists.
  std::string user_id(const Account& a) {
    return stored_value("SELECT id FROM users WHERE username = ?", {a.username});
  }
  // Runs the three upload steps: reserve a slot, send the bytes to the returned address, then
  // confirm. base must end in a slash because the id is appended to it. done_status is a parameter
  // because the confirm step answers 200 for vault files but 204 for share and publication files.
  // A failed ASSERT leaves only this helper; the calling fill carries on.
  void completed_upload(const Account& a, const std::string& base, const std::string& init_path, const json& init,
                        const std::string& bytes, int done_status) {
    auto r = post(init_path, init, a.access_token);
    ASSERT_EQ(r->status, 201) << r->body;
    const json slot = parse(r);
    auto up = post_bytes(slot["upload_url"], bytes, a.access_token);
    ASSERT_EQ(up->status, 200) << up->body;
    // The slot names its id either attachment_id or share_id, depending on which init path was
    // called.
    const std::string id = slot.contains("attachment_id") ? slot["attachment_id"] : slot["share_id"];
    // Confirms with the version id from the upload reply and the checksum of the very bytes sent.
    auto done = post(base + id + "/complete",
                     {{"version_id", parse(up)["version_id"]}, {"checksum_sha256", sha256_hex(bytes)}}, a.access_token);
    ASSERT_EQ(done->status, done_status) << done->body;
  }
  // A vault with two versions, a file, a share with a file and a
  // publication with a file, a brand logo, a remembered device, feedback
  // with a picture and settings.
  void fill(const Account& a) {
    const std::string vault = create_vault(a);
    const std::string v = "/api/mindmaps/" + vault;
    ASSERT_EQ(post_bytes(v + "/upload", "first", a.access_token)->status, 200);
    ASSERT_EQ(post_bytes(v + "/upload", "second", a.access_token)->status, 200);
    const json file_meta = {{"format", "duskfold-attachment-v1"}, {"wrapped_key_b64", b64(60)}};
    // The declared size must follow the content: 4 for "pdf!", and below 3 for "pkg" and 2 for
    // "ss" and "pp".
    completed_upload(a, v + "/attachments/", v + "/attachments/init",
                     {{"name", "r.pdf"},
                      {"content_type", "application/pdf"},
                      {"size", 4},
                      {"encrypted", true},
                      {"encryption_meta", file_meta}},
                     "pdf!", 200);
    const json share_meta = {{"format", "duskfold-share-v1"}, {"salt_b64", "AAAAAAAAAAAAAAAAAAAAAA=="}};
    auto share = post(v + "/shares",
                      {{"name", "p.cbnshare"},
                       {"scope", "map"},
                       {"include_attachments", true},
                       {"content_type", "application/vnd.cobaltnest.share+json"},
                       {"size_bytes", 3},
                       {"encryption_meta", share_meta}},
                      a.access_token);
    ASSERT_EQ(share->status, 201) << share->body;
    // The share's package is uploaded step by step here because its id is needed again for the
    // share's own file, and completed_upload returns nothing.
    const std::string sid = parse(share)["share_id"];
    auto up = post_bytes(parse(share)["upload_url"], "pkg", a.access_token);
    ASSERT_EQ(post(v + "/shares/" + sid + "/complete",
                   {{"version_id", parse(up)["version_id"]}, {"checksum_sha256", sha256_hex("pkg")}}, a.access_token)
                  ->status,
              204);
    completed_upload(a, v + "/shares/" + sid + "/attachments/", v + "/shares/" + sid + "/attachments",
                     {{"name", "s.txt"},
                      {"content_type", "text/plain"},
                      {"size", 2},
                      {"node_id", "n1"},
                      {"source_attachment_id", "a1"},
                      {"encryption_meta", share_meta}},
                     "ss", 204);
    ASSERT_EQ(post(v + "/publication",
                   {{"title", "Plans"},
                    {"content_type", "application/vnd.cobaltnest.publication+json"},
                    {"size_bytes", 0},
                    {"include_attachments", true},
                    {"branding_mode", "cobaltnest"}},
                   a.access_token)
                  ->status,
              201);
    completed_upload(a, v + "/publication/attachments/", v + "/publication/attachments",
                     {{"name", "p.html"},
                      {"content_type", "text/html"},
                      {"size", 2},
                      {"node_id", "n1"},
                      {"source_attachment_id", "a1"}},
                     "pp", 204);
    // The publication is confirmed without an id in the path, so completed_upload does not fit and
    // the steps are written out.
    auto payload =
        post_bytes(v + "/publication/upload", "{}", a.access_token, "application/vnd.cobaltnest.publication+json");
    ASSERT_EQ(
        post(v + "/publication/complete",
             {{"version_id", parse(payload)["version_id"]}, {"checksum_sha256", sha256_hex("{}")}}, a.access_token)
            ->status,
        204);
    ASSERT_EQ(post_bytes("/api/auth/brand/logo", kPng, a.access_token, "image/png")->status, 204);
    ASSERT_EQ(post("/api/auth/unlock-methods",
                   {{"id", new_uuid()}, {"kind", "device"}, {"label", "Chromium"}, {"wrapped_master_key", b64(60)}},
                   a.access_token)
                  ->status,
              204);
    // A multipart body written by hand: the "--b" lines must match the boundary named in the
    // content type, a blank line ends each part's headers, and "--b--" closes the form. The
    // picture bytes contain line breaks but no boundary, so they do not cut the part short.
    const std::string form =
        "--b\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\nhello\r\n"
        "--b\r\nContent-Disposition: form-data; name=\"files\"; filename=\"s.png\"\r\n"
        "Content-Type: image/png\r\n\r\n" +
        kPng + "\r\n--b--\r\n";
    ASSERT_EQ(
        client().post("/api/auth/feedback", bearer(a.access_token), form, "multipart/form-data; boundary=b")->status,
        204);
    ASSERT_EQ(patch(kSettings, {{"locale", "fr"}}, a.access_token)->status, 200);
  }
};

TEST_F(AccountDeletionTest, WithoutTheRightPasswordProofNothingIsDeleted) {
  Account alice = sign_up("alice");
  Account bob = sign_up("bob");
  create_vault(alice);
  struct Case {
    std::string what;
    json body;
  };
  // The first five cases are the five failures that use up the sign-in limit, so one more wrong
  // proof here would get 429 instead of 403. The wrongly typed token comes last and still expects
  // 400, which shows that its type is checked before the limit applies.
  const std::vector<Case> cases = {
      {"no proof", json::object()},
      {"an empty token", {{"auth_token", ""}}},
      {"a wrong token", {{"auth_token", random_hex(32)}}},
      {"another account's token", {{"auth_token", bob.auth_token}}},
      {"the token with a space", {{"auth_token", alice.auth_token + " "}}},
      {"a token of the wrong type", {{"auth_token", 12}}},
  };
  for (const auto& c : cases) {
    auto r = del(kProfile, c.body, alice.access_token);
    ASSERT_TRUE(r);
    // A missing token reads as JSON null, which is not a number, so only the case with 12 expects
    // 400.
    const int want = c.body.value("auth_token", json()).is_number() ? 400 : 403;
    EXPECT_EQ(r->status, want) << c.what;
    if (want == 403) {
      EXPECT_EQ(parse(r)["code"], "invalid_password") << c.what;
    }
  }
  EXPECT_EQ(get(kProfile, alice.access_token)->status, 200);
  // The vault created above is still listed, so the refused requests removed neither the account
  // nor its content.
  EXPECT_EQ(parse(get("/api/mindmaps", alice.access_token)).size(), 1u);

  // Guessing is held to the sign-in limits (five failures per name here),
  // and then even the right proof waits.
  auto held = del(kProfile, {{"auth_token", alice.auth_token}}, alice.access_token);
  EXPECT_EQ(held->status, 429);
  EXPECT_TRUE(held->has_header("Retry-After"));
  // 901 seconds, one past fifteen minutes, lets the hold run out. The same proof then succeeds, so
  // it was the wait and not the proof that stood in the way.
  clock.advance_s(15 * 60 + 1);
  log_in(alice);
  EXPECT_EQ(del(kProfile, {{"auth_token", alice.auth_token}}, alice.access_token)->status, 204);
}

TEST_F(AccountDeletionTest, RemovesEveryObjectAndRecordOfTheAccountAndNothingOfOthers) {
  Account bob = sign_up("bob");
  fill(bob);
  // Taken before alice exists, so the snapshot holds bob's files alone.
  const auto bobs_files = stored_files();
  Account alice = sign_up("alice");
  fill(alice);
  // Kept from before the deletion, since the username no longer leads to an id afterwards.
  const std::string id = user_id(alice);
  // fill uploads nine bodies: two vault versions, three attached files, the share package, the
  // publication payload, the logo and the feedback picture. Requiring more than eight new files
  // proves there is something to delete; otherwise the comparison below could pass for nothing.
  ASSERT_GT(stored_files().size(), bobs_files.size() + 8);

  ASSERT_EQ(del(kProfile, {{"auth_token", alice.auth_token}}, alice.access_token)->status, 204);
  // Equality works both ways: a file left over from alice fails it, and so does a missing file of
  // bob's.
  EXPECT_EQ(stored_files(), bobs_files);
  // These tables name the account in user_id; vaults and users use other columns and are checked
  // on their own below.
  for (const char* table : {"tokens", "unlock_methods", "account_settings", "brands", "feedback_messages"}) {
    EXPECT_EQ(rows(std::string("SELECT COUNT(*) FROM ") + table + " WHERE user_id = ?", id), 0) << table;
  }
  EXPECT_EQ(rows("SELECT COUNT(*) FROM vaults WHERE owner_id = ?", id), 0);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM users WHERE id = ?", id), 0);
  EXPECT_EQ(post("/api/auth/login", {{"username", "alice"}, {"auth_token", alice.auth_token}})->status, 401);
  // Bob's account is whole.
  EXPECT_EQ(parse(get("/api/mindmaps", bob.access_token)).size(), 1u);
  // Both accounts uploaded the same logo bytes, so this also shows that deleting alice's logo
  // leaves bob's in place.
  EXPECT_EQ(get("/api/auth/brand/logo", bob.access_token)->status, 200);
}

}  // namespace
}  // namespace cbn::svc::testing
