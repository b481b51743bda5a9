// Password change: the manifest, the commit's refusals and what a commit
// leaves in the database.
#include "test_support.h"
#include "util/ids.h"

namespace cbn::svc::testing {
namespace {

const std::string kManifest = "/api/auth/rotation-manifest";
const std::string kRotate = "/api/auth/rotate-credentials";

// The tests share one path: make_fixture fills the database over HTTP, the manifest is fetched,
// commit_for turns it into a commit, and database_state is taken before and after so two snapshots
// can be compared as plain json. Keep the snapshot layout and the indexes used in the tests in
// step.
class CredentialRotationTest : public ServiceTest {
 protected:
  // The strings are ids the server or the fixture handed out. alice and other_session are one
  // account with separate tokens, so a test can tell the session that commits from one that merely
  // exists.
  struct Fixture {
    Account alice;
    Account other_session;  // alice on a second device
    std::string with_note, without_note, file_derived, file_legacy, method;
    Account bob;
    std::string bob_vault, bob_file;
  };

  // Registers the file without sending its content, which is enough because a rotation deals with
  // the stored encryption_meta. A missing attachment_id comes back as an empty string, and the
  // EXPECT lets the caller run on.
  std::string attach(const Account& a, const std::string& vault, json meta) {
    auto r = post("/api/mindmaps/" + vault + "/attachments/init",
                  {{"name", "f.pdf"}, {"content_type", "application/pdf"}, {"size", 5}, {"encryption_meta", meta}},
                  a.access_token);
    EXPECT_EQ(r->status, 201) << r->body;
    return parse(r).value("attachment_id", "");
  }

  Fixture make_fixture() {
    Fixture f;
    f.alice = sign_up("alice");
    // The copy carries the name and auth token that log_in needs; signing in then gives it tokens
    // of its own, while alice keeps those from sign-up.
    f.other_session = f.alice;
    log_in(f.other_session);
    f.with_note = create_vault(f.alice);
    f.without_note = create_vault(f.alice);
    // One vault gets a note and the other stays without, so the manifest holds both a value and a
    // null. The refusal of a dropped note needs a vault that really has one.
    EXPECT_EQ(put("/api/mindmaps/" + f.with_note + "/meta", {{"vault_note_encrypted", b64(40)}}, f.alice.access_token)
                  ->status,
              204);
    // The two files differ in what sits beside wrapped_key_b64: key_wrap here, iv_b64 in the next.
    // A commit has to swap the key and leave those neighbours alone, which the commit test checks
    // per file.
    f.file_derived = attach(f.alice, f.with_note, {{"wrapped_key_b64", b64(60)}, {"key_wrap", "hkdf-attachment-v1"}});
    f.file_legacy = attach(f.alice, f.without_note, {{"wrapped_key_b64", b64(60)}, {"iv_b64", b64(12)}});
    f.method = new_uuid();
    EXPECT_EQ(post("/api/auth/unlock-methods",
                   {{"id", f.method}, {"kind", "device"}, {"label", "Chromium"}, {"wrapped_master_key", b64(60)}},
                   f.alice.access_token)
                  ->status,
              204);
    // Bob supplies ids that exist but belong to someone else, and a second account whose state
    // must stay equal through alice's refused and accepted commits.
    f.bob = sign_up("bob");
    f.bob_vault = create_vault(f.bob);
    f.bob_file = attach(f.bob, f.bob_vault, {{"wrapped_key_b64", b64(60)}});
    return f;
  }

  // A well-formed commit for the manifest: every value re-sealed (here: new
  // random bytes of the right sizes).
  json commit_for(const json& manifest, const Account& who) {
    // Starts as an explicit array because a default json is null: with an empty manifest the loop
    // adds nothing, and the commit must still carry [] for vaults and files.
    json vaults = json::array();
    for (const auto& v : manifest["vaults"]) {
      // A null note stays null and a stored one gets new bytes. Sending null for a stored note
      // would make the commit incomplete, so the choice follows the manifest and not a fixed
      // value.
      vaults.push_back({{"id", v["id"]},
                        {"title_encrypted", b64(40)},
                        {"vault_note_encrypted", v["vault_note_encrypted"].is_null() ? json() : json(b64(44))}});
    }
    json files = json::array();
    for (const auto& a : manifest["attachments"]) files.push_back({{"id", a["id"]}, {"wrapped_key_b64", b64(60)}});
    // The current token comes from the account passed in, so after a password change the caller
    // must pass one with the new token. The version is the manifest's plus one: 1 gives 2, and a
    // manifest fetched after that commit gives 3.
    return {{"current_auth_token", who.auth_token},
            {"new_auth_token", random_hex(32)},
            {"new_argon2_salt", b64(32)},
            {"new_argon2_params", {{"m_cost", 65536}, {"t_cost", 3}, {"p_cost", 4}}},
            {"new_classical_priv_encrypted", b64(60)},
            {"new_pq_priv_encrypted", b64(2428)},
            {"new_key_version", manifest["key_version"].get<int>() + 1},
            {"updated_vaults", vaults},
            {"updated_attachments", files}};
  }

  // Everything a rotation may touch, straight from the database.
  json database_state(const std::string& username) {
    json out;
    // The column order fixes the indexes below. The id is used for the other queries and left out
    // of the result, so each later column moves down by one: key_version is column 6 here and
    // out["user"][5] in a snapshot.
    const auto user = stored_rows(
        "SELECT id, auth_hash, argon2_salt, argon2_m_cost, classical_priv_encrypted, pq_priv_encrypted, key_version "
        "FROM users WHERE username = ?",
        {username});
    // An unknown name gives a null json, not an error, so two snapshots of a misspelt account
    // would compare equal.
    if (user.empty()) return out;
    const std::string user_id = *user[0][0];
    // auth_hash may be NULL and then reads as an empty string; the other columns are dereferenced
    // and must hold a value. Numbers are converted so tests can compare them with integers.
    out["user"] = {user[0][1].value_or(""), *user[0][2], std::stoll(*user[0][3]), *user[0][4], *user[0][5],
                   std::stoll(*user[0][6])};
    // Vaults are keyed by id, so the row order has no effect on a comparison. Each entry is title,
    // note, updated_at, and a NULL note becomes json null to match the form the manifest uses.
    for (const auto& v :
         stored_rows("SELECT id, title_encrypted, vault_note_encrypted, updated_at FROM vaults WHERE owner_id = ?",
                     {user_id})) {
      out["vaults"][*v[0]] = {*v[1], v[2] ? json(*v[2]) : json(), std::stoll(*v[3])};
    }
    // The owner is reached through the vault. The metadata is parsed, so a rewrite that merely
    // changes key order or spacing still compares equal.
    for (const auto& f :
         stored_rows("SELECT a.id, a.encryption_meta_json FROM attachments a JOIN vaults v ON v.id = a.vault_id "
                     "WHERE v.owner_id = ?",
                     {user_id})) {
      out["files"][*f[0]] = json::parse(*f[1]);
    }
    // Tokens and unlock methods go in as counts: enough to show that a refused commit ended no
    // session and that an accepted one left just its new pair.
    out["tokens"] = std::stoll(stored_value("SELECT COUNT(*) FROM tokens WHERE user_id = ?", {user_id}));
    out["unlock_methods"] =
        std::stoll(stored_value("SELECT COUNT(*) FROM unlock_methods WHERE user_id = ?", {user_id}));
    return out;
  }
};

TEST_F(CredentialRotationTest, ManifestListsOnlyWhatTheOldKeyProtectsOfTheCaller) {
  // The fixture gives alice two files with wrapped keys; the plain one below makes three stored
  // files, of which the manifest may list two. Bob's vault and file must be absent as well.
  Fixture f = make_fixture();
  // A file sent without encryption holds no key to re-seal.
  const std::string plain = [&] {
    auto r = post("/api/mindmaps/" + f.with_note + "/attachments/init",
                  {{"name", "p.txt"}, {"content_type", "text/plain"}, {"size", 1}, {"encrypted", false}},
                  f.alice.access_token);
    return parse(r).value("attachment_id", "");
  }();
  // Stops here if the upload failed, because the count of two attachments below would then hold
  // without proving that plain files are skipped.
  ASSERT_FALSE(plain.empty());

  auto r = get(kManifest, f.alice.access_token);
  ASSERT_EQ(r->status, 200) << r->body;
  const json m = parse(r);
  // The keys route is a second source for the same account values, so the manifest is checked
  // against what a client is given elsewhere.
  const json keys = parse(get("/api/auth/keys", f.alice.access_token));
  EXPECT_EQ(m["argon2_salt"], f.alice.salt);
  EXPECT_EQ(m["argon2_params"], keys["argon2_params"]);
  EXPECT_EQ(m["classical_priv_encrypted"], keys["classical_priv_encrypted"]);
  EXPECT_EQ(m["pq_priv_encrypted"], keys["pq_priv_encrypted"]);
  EXPECT_EQ(m["key_version"], 1);

  const json db = database_state("alice");
  ASSERT_EQ(m["vaults"].size(), 2u);
  for (const auto& v : m["vaults"]) {
    // db is const, so this lookup cannot add an entry: the id must be one of alice's vaults. Index
    // 0 is the title and 1 the note, as database_state lays them out.
    const json& stored = db["vaults"][v["id"].get<std::string>()];
    EXPECT_EQ(v["title_encrypted"], stored[0]);
    EXPECT_EQ(v["vault_note_encrypted"], stored[1]);
  }
  ASSERT_EQ(m["attachments"].size(), 2u);
  std::set<std::string> ids;
  for (const auto& a : m["attachments"]) {
    ids.insert(a["id"]);
    EXPECT_EQ(a["encryption_meta"], db["files"][a["id"].get<std::string>()]);
  }
  // Together with the size of two above, equality of the sets means each expected file is listed
  // once: a repeated id would shrink the set, a foreign one would change it.
  EXPECT_EQ(ids, (std::set<std::string>{f.file_derived, f.file_legacy}));

  EXPECT_EQ(client().get(kManifest.c_str())->status, 401);
}

// Each case departs from one good commit, so its refusal can be traced to that change. The same
// commit serves the whole table because no case may alter the database, and the version it was
// built for stays current.
TEST_F(CredentialRotationTest, RefusedCommitsChangeNothing) {
  Fixture f = make_fixture();
  const json manifest = parse(get(kManifest, f.alice.access_token));
  const json good = commit_for(manifest, f.alice);
  auto without = [](json list, const std::string& id) {
    json out = json::array();
    for (const auto& e : list) {
      if (e["id"] != id) out.push_back(e);
    }
    return out;
  };
  auto note_dropped = good;
  // Finds the vault that has a stored note and clears it in the commit. The other vault's note is
  // null already, so clearing that one would change nothing.
  for (auto& v : note_dropped["updated_vaults"]) {
    if (v["id"] == f.with_note) v["vault_note_encrypted"] = nullptr;
  }
  auto twice = good;
  // The list now holds three entries for two vaults, the first and last with the same id. Nothing
  // is missing, so completeness cannot be the reason for the refusal.
  twice["updated_vaults"].push_back(good["updated_vaults"][0]);

  struct Case {
    const char* what;
    json body;
    int status;
    const char* code;
  };
  // 404 stands for ids outside the account, whether bob's or nobody's, with the same code; 409 for
  // a commit that does not fit the stored state. With version 1 stored, 2 fits, 3 is stale and 1
  // is invalid. The last case also omits file_legacy, yet gets 400 for the key size and not 409.
  const std::vector<Case> cases = {
      {"wrong current token", with(good, {{"current_auth_token", random_hex(32)}}), 403, "wrong_password"},
      {"bob's vault among the titles",
       with(good,
            {{"updated_vaults",
              [&] {
                // Works on a copy of the full list and adds to it, so alice's own vaults are all
                // present and the foreign id is the one thing wrong.
                json l = good["updated_vaults"];
                l.push_back({{"id", f.bob_vault}, {"title_encrypted", b64(40)}, {"vault_note_encrypted", nullptr}});
                return l;
              }()}}),
       404, "not_found"},
      {"bob's file among the keys",
       with(good, {{"updated_attachments",
                    [&] {
                      json l = good["updated_attachments"];
                      l.push_back({{"id", f.bob_file}, {"wrapped_key_b64", b64(60)}});
                      return l;
                    }()}}),
       404, "not_found"},
      {"an id no vault has",
       with(good,
            {{"updated_vaults",
              [&] {
                json l = good["updated_vaults"];
                l.push_back({{"id", new_uuid()}, {"title_encrypted", b64(40)}, {"vault_note_encrypted", nullptr}});
                return l;
              }()}}),
       404, "not_found"},
      {"key version not one higher", with(good, {{"new_key_version", 3}}), 409, "stale_key_version"},
      {"key version unchanged", with(good, {{"new_key_version", 1}}), 400, "invalid_request"},
      {"a vault left out", with(good, {{"updated_vaults", without(good["updated_vaults"], f.without_note)}}), 409,
       "rotation_incomplete"},
      {"a file key left out",
       with(good, {{"updated_attachments", without(good["updated_attachments"], f.file_legacy)}}), 409,
       "rotation_incomplete"},
      {"a stored note sent back as none", note_dropped, 409, "rotation_incomplete"},
      {"a vault named twice", twice, 400, "invalid_request"},
      {"a private key of the wrong size", with(good, {{"new_pq_priv_encrypted", b64(60)}}), 400, "invalid_request"},
      {"a file key of the wrong size",
       with(good, {{"updated_attachments", json::array({{{"id", f.file_derived}, {"wrapped_key_b64", b64(32)}}})}}),
       400, "invalid_request"},
  };
  // Taken after the setup and the manifest request, so a difference found later can come from the
  // commits alone.
  const json before = database_state("alice");
  const json bob_before = database_state("bob");
  for (const auto& c : cases) {
    auto r = post(kRotate, c.body, f.alice.access_token);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    EXPECT_EQ(parse(r).value("code", ""), c.code) << c.what;
    // Compared after every case, so a partial write is reported under the case that made it and
    // not at the end of the table.
    EXPECT_EQ(database_state("alice"), before) << c.what;
  }
  EXPECT_EQ(database_state("bob"), bob_before);
  // Both sessions and the old password still work.
  EXPECT_EQ(get("/api/mindmaps", f.other_session.access_token)->status, 200);
  EXPECT_EQ(get("/api/mindmaps", f.alice.access_token)->status, 200);
  Account again = f.alice;
  log_in(again);
}

// The order matters: the database is read before any new sign-in adds tokens, the old tokens are
// tried next, and the further rotation comes last because it ends the session used until then.
TEST_F(CredentialRotationTest, CommitReplacesKeysAndEndsEveryOtherSession) {
  Fixture f = make_fixture();
  const json manifest = parse(get(kManifest, f.alice.access_token));
  const json body = commit_for(manifest, f.alice);
  const json before = database_state("alice");
  const json bob_before = database_state("bob");

  // Moves the time so that a commit which touched updated_at would store a different value. At the
  // same instant the check that the time stays put could not fail.
  clock.advance_s(60);
  auto r = post(kRotate, body, f.alice.access_token);
  ASSERT_EQ(r->status, 200) << r->body;
  const json tokens = parse(r);
  const std::string access = tokens.value("access_token", "");
  const std::string refresh = tokens.value("refresh_token", "");
  ASSERT_FALSE(access.empty());
  ASSERT_FALSE(refresh.empty());

  const json after = database_state("alice");
  // The hash is compared for change alone, since the body holds the auth token and not the hash.
  // The salt and both private keys must be stored exactly as sent.
  EXPECT_NE(after["user"][0], before["user"][0]);  // auth hash
  EXPECT_EQ(after["user"][1], body["new_argon2_salt"]);
  EXPECT_EQ(after["user"][3], body["new_classical_priv_encrypted"]);
  EXPECT_EQ(after["user"][4], body["new_pq_priv_encrypted"]);
  EXPECT_EQ(after["user"][5], 2);
  for (const auto& v : body["updated_vaults"]) {
    const json& stored = after["vaults"][v["id"].get<std::string>()];
    EXPECT_EQ(stored[0], v["title_encrypted"]);
    EXPECT_EQ(stored[1], v["vault_note_encrypted"]);
    // A new key is no edit.
    EXPECT_EQ(stored[2], before["vaults"][v["id"].get<std::string>()][2]);
  }
  for (const auto& a : body["updated_attachments"]) {
    const std::string id = a["id"];
    // Builds the expected metadata from the old one with a single field replaced. A commit that
    // stored a fresh object with just the key would lose key_wrap or iv_b64 and fail here.
    json expected = before["files"][id];
    expected["wrapped_key_b64"] = a["wrapped_key_b64"];
    EXPECT_EQ(after["files"][id], expected) << id;  // key_wrap and the rest stay
  }
  EXPECT_EQ(after["tokens"], 2);  // only the new pair
  EXPECT_EQ(after["unlock_methods"], 0);
  EXPECT_EQ(database_state("bob"), bob_before);

  // Every old token is refused, the new pair works.
  EXPECT_EQ(get("/api/mindmaps", f.other_session.access_token)->status, 401);
  EXPECT_EQ(get("/api/mindmaps", f.alice.access_token)->status, 401);
  // Refresh tokens are tried apart from access tokens: one that survived would let an old session
  // fetch new access after the password change.
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh_token", f.other_session.refresh_token}})->status, 401);
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh_token", f.alice.refresh_token}})->status, 401);
  EXPECT_EQ(get("/api/mindmaps", access)->status, 200);
  // The access token is used again below, so a refresh must leave it valid.
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh_token", refresh}})->status, 200);
  EXPECT_EQ(parse(get("/api/auth/unlock-methods", access)), json::array());
  EXPECT_EQ(get("/api/auth/unlock-methods/" + f.method, access)->status, 404);
  // The lobby list shows the new titles at once.
  const json list = parse(get("/api/mindmaps", access));
  ASSERT_EQ(list.size(), 2u);
  for (const auto& v : list) {
    EXPECT_EQ(v["title_encrypted"], after["vaults"][v["id"].get<std::string>()][0]);
  }

  // Sign-in: the old password is refused, the new one works; the salt is the new one.
  EXPECT_EQ(post("/api/auth/login", {{"username", "alice"}, {"auth_token", f.alice.auth_token}})->status, 401);
  // Changes the auth token on a copy, so f.alice keeps the old one. The copy also serves as the
  // account for the next commit, which must prove the new password.
  Account renewed = f.alice;
  renewed.auth_token = body["new_auth_token"];
  log_in(renewed);
  EXPECT_EQ(parse(client().get("/api/auth/salt?username=alice"))["argon2_salt"], body["new_argon2_salt"]);

  // The same commit again is stale, the next one must be version 3.
  auto replay = post(kRotate, with(body, {{"current_auth_token", body["new_auth_token"]}}), access);
  EXPECT_EQ(replay->status, 409) << replay->body;
  const json next = commit_for(parse(get(kManifest, access)), renewed);
  EXPECT_EQ(next["new_key_version"], 3);
  EXPECT_EQ(post(kRotate, next, access)->status, 200);
}

// With nothing to re-seal, both lists are empty and count as complete. The 401 at the end shows
// that the commit took effect: it ended the session that sent it.
TEST_F(CredentialRotationTest, AnAccountWithoutVaultsChangesToo) {
  Account carol = sign_up("carol");
  const json manifest = parse(get(kManifest, carol.access_token));
  EXPECT_EQ(manifest["vaults"], json::array());
  EXPECT_EQ(manifest["attachments"], json::array());
  auto r = post(kRotate, commit_for(manifest, carol), carol.access_token);
  EXPECT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(get("/api/auth/keys", carol.access_token)->status, 401);
}

}  // namespace
}  // namespace cbn::svc::testing
