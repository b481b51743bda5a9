// The service over real HTTP: accounts, sessions, vaults and versions.
#include <atomic>
#include <fstream>
#include <latch>
#include <thread>

#include "test_support.h"

namespace cbn::svc::testing {
namespace {

// Drives the service with HTTP requests and checks the statuses, JSON bodies, headers and stored
// bytes that come back. A test signs accounts up, hands their access tokens to the request helpers
// and reads its writes back through other routes, so a refused call is judged by what it left
// behind as well as by its status. Time passes by moving the fixture's clock, and restart() checks
// what outlives the running service. Fixtures further down override tune() and settings() to
// change limits, proxies or the web folder. ASSERT guards values that later lines depend on, while
// EXPECT lets the test go on.
class ApiTest : public ServiceTest {};

TEST_F(ApiTest, RegisterLoginSaveVersionsReadOldVersionAndRefresh) {
  Account alice = sign_up("alice");
  // Two separate envelopes let the test tell which one each stored version was saved under.
  const Envelope first, second;
  const std::string id = create_vault(alice, first);

  auto up1 = post_bytes("/api/mindmaps/" + id + "/upload", "sealed document one", alice.access_token);
  ASSERT_EQ(up1->status, 200) << up1->body;
  // at() throws if the answer has no version_id, so the test ends here and does not carry a null
  // id into the URLs below.
  const std::string v1 = parse(up1).at("version_id");

  // A save puts the new envelope on the record first, then uploads.
  json keys = vault_body(second);
  ASSERT_EQ(put("/api/mindmaps/" + id, keys, alice.access_token)->status, 204);
  auto up2 = post_bytes("/api/mindmaps/" + id + "/upload", "sealed document two", alice.access_token);
  ASSERT_EQ(up2->status, 200);
  const std::string v2 = parse(up2).at("version_id");

  const json versions = parse(get("/api/mindmaps/" + id + "/versions", alice.access_token));
  ASSERT_EQ(versions.size(), 2u);
  // The list runs newest first, so index 0 is the second upload, with number 2, and index 1 is the
  // first.
  EXPECT_EQ(versions[0]["version_id"], v2);
  EXPECT_EQ(versions[0]["is_latest"], true);
  EXPECT_EQ(versions[0]["version_number"], 2);
  // A version keeps the envelope that was on the record when it was uploaded. The PUT above
  // replaced the record's envelope, yet version 1 must still show the first one, or its old bytes
  // could no longer be opened with the keys listed beside them.
  EXPECT_EQ(versions[0]["wrapped_dek"], second.wrapped_dek);
  EXPECT_EQ(versions[1]["version_id"], v1);
  EXPECT_EQ(versions[1]["is_latest"], false);
  EXPECT_EQ(versions[1]["eph_classical_public"], first.eph_classical_public);
  EXPECT_EQ(versions[1]["eph_pq_ciphertext"], first.eph_pq_ciphertext);
  EXPECT_EQ(versions[1]["wrapped_dek"], first.wrapped_dek);
  // "sealed document one" is 6 + 1 + 8 + 1 + 3 = 19 bytes, so the size is that of the raw upload.
  EXPECT_EQ(versions[1]["size_bytes"], 19);

  auto old_blob = get("/api/mindmaps/" + id + "/blob?version_id=" + v1, alice.access_token);
  ASSERT_EQ(old_blob->status, 200);
  EXPECT_EQ(old_blob->body, "sealed document one");
  EXPECT_EQ(old_blob->header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(old_blob->header("X-Content-Type-Options"), "nosniff");
  // rfind with start position 0 can match only at the very beginning, so a result of 0 means the
  // header starts with "attachment".
  EXPECT_EQ(old_blob->header("Content-Disposition").rfind("attachment", 0), 0u);
  // Without a version_id the blob route answers with the current version, here the second upload.
  EXPECT_EQ(get("/api/mindmaps/" + id + "/blob", alice.access_token)->body, "sealed document two");

  const json detail = parse(get("/api/mindmaps/" + id, alice.access_token));
  // The detail's minio_version_id has to equal the version_id that the last upload returned.
  EXPECT_EQ(detail["minio_version_id"], v2);
  EXPECT_EQ(detail["total_version_count"], 2);
  EXPECT_EQ(detail["wrapped_dek"], second.wrapped_dek);
  EXPECT_EQ(detail["vault_sharing_mode"], "private");
  EXPECT_EQ(detail["vault_encryption_mode"], "standard");
  EXPECT_EQ(detail["max_versions"], 50);

  auto refreshed = post("/api/auth/refresh", {{"refresh_token", alice.refresh_token}});
  ASSERT_EQ(refreshed->status, 200);
  const std::string fresh = parse(refreshed).at("access_token");
  EXPECT_NE(fresh, alice.access_token);
  const json list = parse(get("/api/mindmaps", fresh));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], id);
  // The list is a summary: it leaves out the wrapped key that the detail answer above does carry.
  EXPECT_FALSE(list[0].contains("wrapped_dek"));
}

TEST_F(ApiTest, ExpiredAccessTokenIsRenewedOnceWithTheRefreshToken) {
  Account alice = sign_up("alice");
  ASSERT_EQ(get("/api/mindmaps", alice.access_token)->status, 200);

  // This is 901 seconds, one more than fifteen minutes. The same token was accepted just before,
  // so the passing of time alone is what makes it fail.
  clock.advance_s(15 * 60 + 1);
  auto refused = get("/api/mindmaps", alice.access_token);
  ASSERT_EQ(refused->status, 401);
  EXPECT_EQ(parse(refused)["code"], "invalid_token");

  auto renewed = post("/api/auth/refresh", {{"refresh_token", alice.refresh_token}});
  ASSERT_EQ(renewed->status, 200);
  EXPECT_EQ(get("/api/mindmaps", parse(renewed)["access_token"])->status, 200);

  // An access token is no refresh token, and a refresh token dies too.
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh_token", parse(renewed)["access_token"]}})->status, 401);
  // Thirty days are 2,592,000 seconds. With the 901 from before, the refresh token is now
  // 2,592,901 seconds old and must be refused, although it worked after the first 901.
  clock.advance_s(30LL * 24 * 3600);
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh_token", alice.refresh_token}})->status, 401);
}

// A new sign-in on the desktop ends the session it replaces; another
// session of the same account lives on.
TEST_F(ApiTest, LoggingOutEndsThatSessionAndNoOther) {
  Account alice = sign_up("alice");
  // The copy has to be taken before log_in, which puts the new session's tokens into alice.
  // Without it the first session's tokens would be lost and there would be nothing to end.
  const Account first = alice;
  log_in(alice);
  ASSERT_NE(alice.refresh_token, first.refresh_token);

  // Sending the access token along ends it too: below, it is refused at once although the clock
  // has not moved.
  auto ended = post("/api/auth/logout", {{"refresh_token", first.refresh_token}, {"access_token", first.access_token}});
  ASSERT_EQ(ended->status, 204) << ended->body;
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh_token", first.refresh_token}})->status, 401);
  EXPECT_EQ(get("/api/mindmaps", first.access_token)->status, 401);
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh_token", alice.refresh_token}})->status, 200);
  EXPECT_EQ(get("/api/mindmaps", alice.access_token)->status, 200);

  // Ending it again, or with a token that never was, answers the same and
  // says nothing; an access token in the refresh token's place ends nothing.
  EXPECT_EQ(post("/api/auth/logout", {{"refresh_token", first.refresh_token}})->status, 204);
  // A token nobody was given gets the same 204 as a real one, so the answer cannot be used to find
  // out which tokens exist.
  EXPECT_EQ(post("/api/auth/logout", {{"refresh_token", random_hex(32)}})->status, 204);
  EXPECT_EQ(post("/api/auth/logout", {{"refresh_token", alice.access_token}})->status, 204);
  // The access token was just sent in the refresh token's field. It must still work, which shows
  // that the 204 did not mean anything was ended.
  EXPECT_EQ(get("/api/mindmaps", alice.access_token)->status, 200);
  // A body without a refresh_token is a malformed request and gets 400, unlike an unknown token,
  // which gets 204.
  EXPECT_EQ(post("/api/auth/logout", json::object())->status, 400);
}

// A stranger gets 404 with the same message on each of these routes. An answer such as 403 would
// confirm that the vault id exists.
TEST_F(ApiTest, AnotherUsersVaultIsNotFound) {
  Account alice = sign_up("alice");
  Account bob = sign_up("bob");
  const std::string id = create_vault(alice);
  ASSERT_EQ(post_bytes("/api/mindmaps/" + id + "/upload", "blob", alice.access_token)->status, 200);
  const std::string version = parse(get("/api/mindmaps/" + id + "/versions", alice.access_token))[0]["version_id"];

  const std::string base = "/api/mindmaps/" + id;
  // The requests are all sent while the list is filled, and the results are checked afterwards.
  // Deleting the vault comes last: had it come first and gone through, the later 404s would prove
  // nothing.
  std::vector<std::pair<std::string, Result>> attempts;
  attempts.emplace_back("get", get(base, bob.access_token));
  attempts.emplace_back("update", put(base, vault_body(), bob.access_token));
  attempts.emplace_back("meta", put(base + "/meta", {{"vault_color", "#ff0000"}}, bob.access_token));
  attempts.emplace_back("upload", post_bytes(base + "/upload", "evil", bob.access_token));
  attempts.emplace_back("blob", get(base + "/blob", bob.access_token));
  attempts.emplace_back("old blob", get(base + "/blob?version_id=" + version, bob.access_token));
  attempts.emplace_back("versions", get(base + "/versions", bob.access_token));
  attempts.emplace_back("delete version", del(base + "/versions/" + version, bob.access_token));
  attempts.emplace_back("attachments", get(base + "/attachments", bob.access_token));
  attempts.emplace_back("init", post(base + "/attachments/init",
                                     {{"name", "a"}, {"content_type", "text/plain"}, {"size", 3}}, bob.access_token));
  attempts.emplace_back("delete", del(base, bob.access_token));
  for (auto& [what, r] : attempts) {
    ASSERT_TRUE(r) << what;
    EXPECT_EQ(r->status, 404) << what << ": " << r->body;
    EXPECT_EQ(parse(r)["error"], "Vault not found") << what;
  }
  // Bob has gained no vault, and Alice's content and colour are as before. This catches a route
  // that answers 404 but has already written something.
  EXPECT_EQ(parse(get("/api/mindmaps", bob.access_token)), json::array());
  EXPECT_EQ(get(base + "/blob", alice.access_token)->body, "blob");
  EXPECT_EQ(parse(get(base, alice.access_token))["vault_color"], nullptr);
}

TEST_F(ApiTest, UnknownAndMalformedIdsAreNotFound) {
  Account alice = sign_up("alice");
  const std::string id = create_vault(alice);
  // A well-formed id that belongs to no vault, version or attachment here, so it gets past a check
  // of shape and has to fail at the lookup.
  const std::string stranger = "0b0c5a2e-1d2f-4a6b-8c7d-9e0f1a2b3c4d";
  // The paths mix ids that are well formed but unknown with ids of no valid shape. Two use
  // percent-encoding: "..%2F..%2Fetc" decodes to "../../etc" and "%2E%2E" to "..", so they check
  // that decoded text is not taken as a path.
  const std::vector<std::string> paths = {
      "/api/mindmaps/" + stranger,
      "/api/mindmaps/not-a-uuid",
      "/api/mindmaps/" + id + "/blob?version_id=" + stranger,
      "/api/mindmaps/" + id + "/blob?version_id=..%2F..%2Fetc",
      "/api/mindmaps/" + id + "/attachments/" + stranger + "/download",
      "/api/mindmaps/%2E%2E/blob",
  };
  for (const auto& p : paths) {
    auto r = get(p, alice.access_token);
    ASSERT_TRUE(r) << p;
    EXPECT_EQ(r->status, 404) << p << ": " << r->body;
    EXPECT_TRUE(parse(r).contains("error")) << p;
  }
  EXPECT_EQ(del("/api/mindmaps/" + id + "/versions/" + stranger, alice.access_token)->status, 404);
}

TEST_F(ApiTest, VaultWithoutContentAnswersNotFoundForItsBlob) {
  Account alice = sign_up("alice");
  const std::string id = create_vault(alice);
  auto r = get("/api/mindmaps/" + id + "/blob", alice.access_token);
  // The vault itself exists, so this 404 has its own message, different from the "Vault not found"
  // that a stranger sees.
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(parse(r)["error"], "This vault has no stored content yet");
  EXPECT_EQ(parse(get("/api/mindmaps/" + id, alice.access_token))["minio_version_id"], nullptr);
  // An empty upload is refused, so a vault cannot get a version of zero bytes by this route.
  EXPECT_EQ(post_bytes("/api/mindmaps/" + id + "/upload", "", alice.access_token)->status, 400);
}

TEST_F(ApiTest, LostContentIsAStorageErrorNotAnEmptyAnswer) {
  Account alice = sign_up("alice");
  const std::string id = create_vault(alice);
  const std::string version =
      parse(post_bytes("/api/mindmaps/" + id + "/upload", "x", alice.access_token))["version_id"];
  // The stored file is removed behind the service's back while its record stays. The path mirrors
  // the store's layout, objects/vaults/<vault>/versions/<version>. If that layout changes, this
  // path must change too: remove() merely returns false for a missing file, and the blob would
  // then be served with 200.
  std::filesystem::remove(data.path() / "objects" / "vaults" / id / "versions" / version);
  auto r = get("/api/mindmaps/" + id + "/blob", alice.access_token);
  // A recorded version whose bytes are gone is a fault of the service, so it answers 500. A 404 or
  // an empty 200 would look to the client like a vault that holds nothing.
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(parse(r)["error"], "storage error");
}

TEST_F(ApiTest, KeepsAtMostMaxVersionsAndNeverPrunesOrDeletesTheCurrentOne) {
  Account alice = sign_up("alice");
  const std::string id = create_vault(alice);
  const std::string base = "/api/mindmaps/" + id;
  // The limit is set before any upload, so pruning has to happen during the uploads below.
  ASSERT_EQ(put(base + "/meta", {{"max_versions", 2}}, alice.access_token)->status, 204);
  std::vector<std::string> ids;
  for (int i = 1; i <= 4; ++i) {
    auto r = post_bytes(base + "/upload", "content " + std::to_string(i), alice.access_token);
    ASSERT_EQ(r->status, 200);
    ids.push_back(parse(r)["version_id"]);
  }
  const json versions = parse(get(base + "/versions", alice.access_token));
  // Four uploads under a limit of 2 leave versions 4 and 3, which are ids[3] and ids[2]. Versions
  // 1 and 2 are pruned, oldest first.
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0]["version_id"], ids[3]);
  EXPECT_EQ(versions[1]["version_id"], ids[2]);
  EXPECT_EQ(get(base + "/blob?version_id=" + ids[0], alice.access_token)->status, 404);
  // total_version_count counts the versions ever made, not those still kept: 4 here, although the
  // list holds 2.
  EXPECT_EQ(parse(get(base, alice.access_token))["total_version_count"], 4);

  // The current version cannot be deleted by itself. The conflict has a code of its own so that a
  // client can tell it from a missing version.
  auto current = del(base + "/versions/" + ids[3], alice.access_token);
  EXPECT_EQ(current->status, 409);
  EXPECT_EQ(parse(current)["code"], "version_is_current");
  EXPECT_EQ(del(base + "/versions/" + ids[2], alice.access_token)->status, 204);

  // Lowering the limit to one keeps the current version only.
  ASSERT_EQ(post_bytes(base + "/upload", "content 5", alice.access_token)->status, 200);
  // Versions 4 and 5 exist at this point. Lowering the limit must prune version 4 straight away,
  // as no further upload follows to trigger it.
  ASSERT_EQ(put(base + "/meta", {{"max_versions", 1}}, alice.access_token)->status, 204);
  const json left = parse(get(base + "/versions", alice.access_token));
  ASSERT_EQ(left.size(), 1u);
  // Numbering goes on after pruning and deletion: the fifth upload is number 5 even though it is
  // the only version left.
  EXPECT_EQ(left[0]["version_number"], 5);
  EXPECT_EQ(get(base + "/blob", alice.access_token)->body, "content 5");
}

TEST_F(ApiTest, OverlappingSavesEachKeepTheirOwnBytes) {
  Account alice = sign_up("alice");
  const std::string id = create_vault(alice);
  const std::string path = "/api/mindmaps/" + id + "/upload";
  // The lengths and the fill characters both differ, so mixed or truncated bytes would show in the
  // comparisons below.
  const std::string one(3000, '1');
  const std::string two(2000, '2');
  // Builds the request head by hand and announces the full body length. The body can then be sent
  // in two parts, with the service waiting for the rest in between.
  auto head = [&](std::size_t length) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + alice.access_token +
           "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  };
  RawConnection a(service->port());
  RawConnection b(service->port());
  // Both uploads are under way before either is finished: a has sent 100 of 3000 bytes and b 100
  // of 2000. Then b sends its rest and gets its answer while a is still open, and a finishes last.
  // Reading b's answer before sending a's rest is what fixes this order.
  ASSERT_TRUE(a.send(head(one.size()) + one.substr(0, 100)));
  ASSERT_TRUE(b.send(head(two.size()) + two.substr(0, 100)));
  ASSERT_TRUE(b.send(two.substr(100)));
  const auto second = b.read_response();
  ASSERT_TRUE(a.send(one.substr(100)));
  const auto first = a.read_response();
  ASSERT_EQ(first.status, 200) << first.body;
  ASSERT_EQ(second.status, 200) << second.body;

  // v1 belongs to connection a, which began first but finished last. The names follow the order of
  // starting, not the order of saving.
  const std::string v1 = json::parse(first.body).at("version_id");
  const std::string v2 = json::parse(second.body).at("version_id");
  EXPECT_NE(v1, v2);
  EXPECT_EQ(get("/api/mindmaps/" + id + "/blob?version_id=" + v1, alice.access_token)->body, one);
  EXPECT_EQ(get("/api/mindmaps/" + id + "/blob?version_id=" + v2, alice.access_token)->body, two);
  // The save that finished last is the current one.
  EXPECT_EQ(get("/api/mindmaps/" + id + "/blob", alice.access_token)->body, one);
  EXPECT_EQ(parse(get("/api/mindmaps/" + id + "/versions", alice.access_token)).size(), 2u);
}

TEST_F(ApiTest, MetadataUpdateChangesOnlyTheFieldsGiven) {
  Account alice = sign_up("alice");
  const std::string id = create_vault(alice);
  const std::string base = "/api/mindmaps/" + id;
  const std::string note = b64(50);
  ASSERT_EQ(put(base + "/meta",
                {{"vault_color", "#7C3AED"},
                 {"vault_note_encrypted", note},
                 {"vault_sharing_mode", "shared"},
                 {"vault_labels", {"work", "__board__"}}},
                alice.access_token)
                ->status,
            204);
  // This second update names a different field. The four fields set before it must survive, which
  // would fail if a missing field were taken as a request to clear it.
  ASSERT_EQ(put(base + "/meta", {{"vault_encryption_mode", "re-encrypted"}}, alice.access_token)->status, 204);
  json v = parse(get("/api/mindmaps", alice.access_token))[0];
  EXPECT_EQ(v["vault_color"], "#7C3AED");
  EXPECT_EQ(v["vault_note_encrypted"], note);
  EXPECT_EQ(v["vault_sharing_mode"], "shared");
  EXPECT_EQ(v["vault_encryption_mode"], "re-encrypted");
  EXPECT_EQ(v["vault_labels"], json({"work", "__board__"}));

  // The empty note clears it; the list then leaves the key out.
  ASSERT_EQ(put(base + "/meta", {{"vault_note_encrypted", ""}}, alice.access_token)->status, 204);
  // Only the note was sent as empty, so the colour set earlier has to be there still.
  v = parse(get("/api/mindmaps", alice.access_token))[0];
  EXPECT_FALSE(v.contains("vault_note_encrypted"));
  EXPECT_EQ(v["vault_color"], "#7C3AED");

  // Each body has just one field, so a refusal can only be due to that field: a word outside the
  // allowed set, a limit of 0, a limit that is no whole number, a value of the wrong type, labels
  // that are not strings, or text that is not base64.
  const std::vector<json> refused = {
      {{"vault_sharing_mode", "public"}},
      {{"vault_encryption_mode", "none"}},
      {{"max_versions", 0}},
      {{"max_versions", 2.5}},
      {{"vault_labels", "work"}},
      {{"vault_labels", {1, 2}}},
      {{"title_encrypted", "not base64!"}},
      {{"vault_note_encrypted", 12}},
  };
  for (const auto& body : refused) {
    auto r = put(base + "/meta", body, alice.access_token);
    EXPECT_EQ(r->status, 400) << body.dump();
    EXPECT_TRUE(parse(r)["error"].is_string()) << body.dump();
  }
}

TEST_F(ApiTest, BadBodiesAreRefusedWithAJsonError) {
  Account alice = sign_up("alice");
  // A hundred opening and a hundred closing brackets make valid JSON. Inside the object of the
  // case below, the nesting is 101 levels deep.
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "[";
  for (int i = 0; i < 100; ++i) deep += "]";
  struct Case {
    std::string path;
    std::string body;
    int status;
  };
  // The bodies range from broken syntax and a list in place of an object to missing fields, a key
  // of the wrong length and a value of the wrong type. The blank body of 70 * 1024 = 71,680 bytes
  // is no JSON either, yet it must answer 413, which shows that size is judged before syntax.
  const std::vector<Case> cases = {
      {"/api/mindmaps", "{\"title_encrypted\":", 400},
      {"/api/mindmaps", "[1,2,3]", 400},
      {"/api/mindmaps", "{\"a\":" + deep + "}", 400},
      {"/api/mindmaps", "{}", 400},
      {"/api/mindmaps", with(vault_body(), {{"wrapped_dek", b64(59)}}).dump(), 400},
      {"/api/mindmaps", with(vault_body(), {{"eph_classical_public", 42}}).dump(), 400},
      {"/api/mindmaps", std::string(70 * 1024, ' '), 413},
      {"/api/auth/refresh", "{}", 400},
  };
  for (const auto& c : cases) {
    auto r = client().post(c.path.c_str(), bearer(alice.access_token), c.body, "application/json");
    // The body is cut to 60 characters in messages, as one of these cases is 70 KiB long.
    ASSERT_TRUE(r) << c.body.substr(0, 60);
    EXPECT_EQ(r->status, c.status) << c.body.substr(0, 60) << " -> " << r->body;
    EXPECT_TRUE(parse(r)["error"].is_string()) << r->body;
    EXPECT_EQ(r->header("Content-Type"), "application/json");
  }
  // The account still has no vault, so no refused body created one before its fault was noticed.
  EXPECT_EQ(parse(get("/api/mindmaps", alice.access_token)), json::array());
}

// Every route that reads a JSON body takes it only as application/json,
// routes that need no body still refuse a malformed one, and a request
// with two tokens is refused before either is looked at.
TEST_F(ApiTest, BodiesOtherThanJsonAndDoubledTokensAreRefused) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const std::string share = "/api/mindmaps/" + vault + "/shares/" + random_hex(16) + "/revoke";
  Account carol;
  carol.username = "carol";
  // Writes the request out by hand so that a header can be missing or appear twice. Content-Length
  // is worked out from the body. Each header passed in must end in its own line break, because the
  // next header follows it directly.
  auto raw = [&](const std::string& method, const std::string& path, const std::string& headers,
                 const std::string& body) {
    RawConnection conn(service->port());
    conn.send(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nAuthorization: Bearer " +
              alice.access_token + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
              body);
    return conn.read_response();
  };
  struct Route {
    std::string method, path, body;
  };
  // Each body would do on a route that needs one, so the missing or wrong media type is what has
  // to stop it. The share id is random and matches no share, so a 415 there also shows that the
  // type is checked before the share is looked up. The DELETE carries the right auth_token and
  // would remove the account if it got through, which the sign-in after the loops would notice.
  const std::vector<Route> routes = {
      {"POST", "/api/auth/login", json{{"username", "alice"}, {"auth_token", alice.auth_token}}.dump()},
      {"POST", "/api/auth/register", register_body(carol).dump()},
      {"POST", "/api/mindmaps", vault_body().dump()},
      {"PUT", "/api/auth/profile", R"({"first_name":"A"})"},
      {"PATCH", "/api/auth/settings", R"({"locale":"de"})"},
      {"DELETE", "/api/auth/profile", json{{"auth_token", alice.auth_token}}.dump()},
      {"POST", "/api/public/marketing/feedback", R"({"message":"hi"})"},
      {"POST", "/api/notifications/mark-all-read", "{}"},
      {"POST", share, "{}"},
  };
  // "application/jsonx" catches a check that compares only the beginning. The pair of headers
  // catches one that looks at the first and ignores the second. The last entry sends a body with
  // no type at all.
  const std::vector<std::string> wrong_types = {"Content-Type: text/plain\r\n",
                                                "Content-Type: application/x-www-form-urlencoded\r\n",
                                                "Content-Type: application/jsonx\r\n",
                                                "Content-Type: application/json\r\nContent-Type: text/plain\r\n",
                                                "Content-Type: multipart/form-data; boundary=b\r\n",
                                                ""};
  // Nine routes with six types each make 54 requests, each on a connection of its own.
  for (const auto& r : routes) {
    for (const auto& type : wrong_types) {
      auto answer = raw(r.method, r.path, type, r.body);
      EXPECT_EQ(answer.status, 415) << r.method << " " << r.path << " with [" << type << "]: " << answer.body;
    }
  }
  // Nothing of those went through: the account and its vault are still there.
  log_in(alice);
  EXPECT_EQ(parse(get("/api/mindmaps", alice.access_token)).size(), 1u);
  // The media type's case and parameters do not matter; a request without a body needs no type.
  EXPECT_EQ(raw("PUT", "/api/auth/profile", "Content-Type: Application/JSON; charset=utf-8\r\n", "{}").status, 200);
  // The body is empty and Content-Length is 0, so there is nothing whose type could be wrong.
  EXPECT_EQ(raw("POST", "/api/notifications/mark-all-read", "", "").status, 204);

  // Routes that need no body refuse a malformed one all the same.
  for (const std::string& path : {std::string("/api/notifications/mark-all-read"), share}) {
    // The first body is broken JSON. The other two parse, but as a list and a string, and these
    // routes accept only an object; all three get the same code.
    for (const char* body : {"{", "[1]", "\"x\""}) {
      auto answer = raw("POST", path, "Content-Type: application/json\r\n", body);
      EXPECT_EQ(answer.status, 400) << path << " " << body << ": " << answer.body;
      EXPECT_EQ(json::parse(answer.body, nullptr, false)["code"], "invalid_json") << answer.body;
    }
  }

  // Two Authorization headers, even two good ones, are one too many.
  Account bob = sign_up("bob");
  // The first round repeats the same token and the second adds another user's. Both must be
  // refused, so the service may neither pick one of the two nor let identical ones pass.
  for (const auto& second : {alice.access_token, bob.access_token}) {
    RawConnection conn(service->port());
    conn.send("GET /api/auth/profile HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + alice.access_token +
              "\r\nAuthorization: Bearer " + second + "\r\n\r\n");
    auto answer = conn.read_response();
    EXPECT_EQ(answer.status, 400) << answer.body;
    EXPECT_EQ(json::parse(answer.body, nullptr, false)["code"], "invalid_request");
  }
}

TEST_F(ApiTest, UploadLargerThanTheLimitIsRefused) {
  Account alice = sign_up("alice");
  const std::string id = create_vault(alice);
  // 256 * 1024 + 1 is 262,145 bytes, a single byte over the limit.
  auto r = post_bytes("/api/mindmaps/" + id + "/upload", std::string(256 * 1024 + 1, 'x'), alice.access_token);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_EQ(parse(r)["code"], "too_large");
  EXPECT_EQ(get("/api/mindmaps/" + id + "/blob", alice.access_token)->status, 404);

  // A body sent in chunks has no length to check first; the stream is cut.
  std::string big(300 * 1024, 'y');
  // 300 KiB in pieces of 16 KiB makes 19 chunks, the last one shorter. The limit of 256 KiB is
  // passed part of the way through, when the service has already taken in a good deal of the body.
  auto chunked = client().post_chunked("/api/mindmaps/" + id + "/upload", bearer(alice.access_token), big, 16 * 1024,
                                       "application/octet-stream");
  // The service may cut the connection while the client is still sending, and the client then has
  // no answer to show. The status is checked only if one arrived; the two checks below must hold
  // in either case.
  if (chunked) {
    EXPECT_EQ(chunked->status, 413);
  }
  EXPECT_EQ(get("/api/mindmaps/" + id + "/blob", alice.access_token)->status, 404);
  // Neither upload may leave a version behind, not even one holding the part that was received.
  EXPECT_EQ(parse(get("/api/mindmaps/" + id + "/versions", alice.access_token)), json::array());
}

TEST_F(ApiTest, ARefusedBodyLeavesTheConnectionUsable) {
  Account alice = sign_up("alice");
  const std::string id = create_vault(alice);
  // One client with keep-alive sends all three requests, where the other tests use client().
  // Without keep-alive each request could open a new connection and the test would show nothing.
  HttpClient c("127.0.0.1", service->port());
  c.set_keep_alive(true);
  // Each refusal comes before the body is read; the next request on the
  // same connection must still get its own answer.
  const std::string body(100 * 1024, 'z');
  // The token is wrong, so the answer is 401 before the 100 KiB are of any use. If those bytes
  // stayed unread on the connection, the service would take them for the start of the next
  // request.
  auto refused = c.post(("/api/mindmaps/" + id + "/upload").c_str(), bearer("wrong"), body, "application/octet-stream");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  auto too_big = c.post("/api/auth/login", std::string(70 * 1024, ' '), "application/json");
  ASSERT_TRUE(too_big);
  EXPECT_EQ(too_big->status, 413);
  // After two refusals the third request must get its own answer: the one vault, not a leftover
  // from before.
  auto next = c.get("/api/mindmaps", bearer(alice.access_token));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
  EXPECT_EQ(parse(next).size(), 1u);
}

TEST_F(ApiTest, SaltAnswerDoesNotRevealWhetherTheUserExists) {
  Account alice = sign_up("alice");
  const json known = parse(client().get("/api/auth/salt?username=alice"));
  // A real user gets the salt stored at registration, which the client needs to derive its sign-in
  // token.
  EXPECT_EQ(known["argon2_salt"], alice.salt);

  // A name nobody has must look like a real one. It gets a salt that is the same for "ghost" and
  // "GHOST", differs from name to name and is as long as a real salt. An error, a changing value
  // or an odd length would give the missing user away.
  const json ghost1 = parse(client().get("/api/auth/salt?username=ghost"));
  const json ghost2 = parse(client().get("/api/auth/salt?username=GHOST"));
  const json other = parse(client().get("/api/auth/salt?username=phantom"));
  EXPECT_EQ(ghost1["argon2_salt"], ghost2["argon2_salt"]);
  EXPECT_NE(ghost1["argon2_salt"], other["argon2_salt"]);
  EXPECT_EQ(ghost1["argon2_salt"].get<std::string>().size(), alice.salt.size());
  EXPECT_EQ(ghost1["argon2_params"], json({{"m_cost", 65536}, {"t_cost", 3}, {"p_cost", 4}}));

  // The made-up salt stays the same across restarts.
  restart();
  // A made-up salt that changed with a restart would give the name away, because a real user's
  // salt stays as it is.
  EXPECT_EQ(parse(client().get("/api/auth/salt?username=ghost"))["argon2_salt"], ghost1["argon2_salt"]);
  // A one-letter name is refused for its shape, which says nothing about whether anyone has it.
  EXPECT_EQ(client().get("/api/auth/salt?username=a")->status, 400);
}

TEST_F(ApiTest, RegistrationRefusesDuplicatesAndBadShapes) {
  Account alice = sign_up("alice");
  Account again;
  // Names are unique regardless of case, so "ALICE" collides with the "alice" that is already
  // there.
  again.username = "ALICE";
  auto dup = post("/api/auth/register", register_body(again));
  EXPECT_EQ(dup->status, 409);
  EXPECT_EQ(parse(dup)["code"], "username_taken");

  Account bad;
  bad.username = "carol";
  // Each entry starts from a good registration and spoils a single field, so the refusal can be
  // put down to that field.
  const std::vector<json> refused = {
      with(register_body(bad), {{"username", "ca"}}),
      with(register_body(bad), {{"username", "carol smith"}}),
      with(register_body(bad), {{"auth_token", "ABC"}}),
      with(register_body(bad), {{"pq_public_key", b64(1183)}}),
      with(register_body(bad), {{"argon2_params", {{"m_cost", 1}, {"t_cost", 1}, {"p_cost", 4}}}}),
      with(register_body(bad), {{"argon2_params", nullptr}}),
  };
  for (const auto& body : refused) {
    auto r = post("/api/auth/register", body);
    EXPECT_EQ(r->status, 400) << r->body;
  }
  // The name "carol" was in most of those bodies. A 401 with the token they carried confirms that
  // none of them made the account after all.
  EXPECT_EQ(post("/api/auth/login", {{"username", "carol"}, {"auth_token", bad.auth_token}})->status, 401);
}

TEST_F(ApiTest, SignInAttemptsAreLimitedPerUserAndPerAddress) {
  Account alice = sign_up("alice");
  const json wrong = {{"username", "alice"}, {"auth_token", random_hex(32)}};
  // Five failures use up the per-user limit, and each still answers 401. The sixth attempt is the
  // one that meets the limit.
  for (int i = 0; i < 5; ++i) {
    auto r = post("/api/auth/login", wrong);
    ASSERT_EQ(r->status, 401);
    EXPECT_EQ(parse(r)["error"], "Invalid username or password");
  }
  // Past the limit even the right token waits.
  auto limited = post("/api/auth/login", {{"username", "Alice"}, {"auth_token", alice.auth_token}});
  // The name was written "Alice" this time. Reaching the limit shows that attempts are counted
  // without regard to case, so changing the spelling gives no fresh tries.
  ASSERT_EQ(limited->status, 429);
  EXPECT_EQ(parse(limited)["code"], "rate_limited");
  EXPECT_TRUE(parse(limited)["error"].is_string());
  EXPECT_GT(std::stoi(limited->header("Retry-After")), 0);

  // After 901 seconds the failures no longer count, and the right token works again.
  clock.advance_s(15 * 60 + 1);
  log_in(alice);

  // Failures spread over many names still count against the address.
  for (int i = 0; i < 12; ++i) {
    // Twelve names with one failure each stay well below five per user, so the 429 for alice that
    // follows can only come from the count kept for the address.
    post("/api/auth/login", {{"username", "nobody" + std::to_string(i)}, {"auth_token", random_hex(32)}});
  }
  EXPECT_EQ(post("/api/auth/login", {{"username", "alice"}, {"auth_token", alice.auth_token}})->status, 429);
}

// Racing wrong sign-ins, all released at once: no more password checks
// run than the limit allows, here and on the shared PostgreSQL limiter.
// The hash costs what it costs in service, so a check that counted only
// after hashing would let every worker through.
class SignInRaceTest : public ServiceTest {
 protected:
  // Takes the iteration count from a freshly made ServiceTuning, so the default applies here
  // whatever t held before.
  void tune(ServiceTuning& t) const override { t.hash_iterations = ServiceTuning{}.hash_iterations; }
};

TEST_F(SignInRaceTest, RacingSignInsRunNoMorePasswordChecksThanTheLimit) {
  sign_up("alice");
  // The latch needs exactly as many arrivals as there are threads. If the two numbers differed and
  // fewer threads arrived, those waiting would never be released.
  constexpr int kRacers = 120;
  std::latch start(kRacers);
  std::atomic<int> checked{0}, limited{0};
  std::vector<std::thread> racers;
  for (int i = 0; i < kRacers; ++i) {
    racers.emplace_back([&] {
      // Each thread makes its own client and body before it waits at the latch. Little is then
      // left to do between the release and the request, which keeps the attempts close together.
      HttpClient c = client();
      const std::string body = json{{"username", "alice"}, {"auth_token", random_hex(32)}}.dump();
      start.arrive_and_wait();
      auto r = c.post("/api/auth/login", body, "application/json");
      // The counters are atomic because many threads add to them at once. A request that got no
      // answer, or any other status, counts in neither, so the totals below would come out short.
      if (r && r->status == 401) ++checked;
      if (r && r->status == 429) ++limited;
    });
  }
  // The threads hold references to the counters, the latch and the list's surroundings, so they
  // have to finish before the totals are read and the test ends.
  for (auto& t : racers) t.join();
  EXPECT_EQ(checked.load(), 5);  // the per-user limit of this test's service
  // 120 - 5 leaves 115 refusals. With both totals exact, the test fails if too many checks run and
  // also if too few do.
  EXPECT_EQ(limited.load(), kRacers - 5);
}

// Registrations counted per client address, as a trusted proxy names it.
class RegistrationLimitTest : public ServiceTest {
 protected:
  // Three registrations per address within 3600 seconds.
  void tune(ServiceTuning& t) const override { t.registrations_per_address = {3, 60 * 60}; }
  // The tests connect from 127.0.0.1. Naming that address as a proxy is what makes the service
  // believe the X-Real-IP header that register_from sends.
  Settings settings() const override {
    Settings s = ServiceTest::settings();
    s.trusted_proxies = {"127.0.0.1"};
    return s;
  }
  // Registers a new account as if the request came from the given address. Connection and body are
  // the ordinary ones; only the header differs.
  Result register_from(const std::string& address, const std::string& username) {
    Account a;
    a.username = username;
    return client().post("/api/auth/register", {{"X-Real-IP", address}}, register_body(a).dump(), "application/json");
  }
};

TEST_F(RegistrationLimitTest, RegistrationsAreLimitedPerClientAddress) {
  // Three accounts use up the address's allowance, so "late" is the fourth and is refused.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(register_from("203.0.113.5", "early" + std::to_string(i))->status, 201);
  auto limited = register_from("203.0.113.5", "late");
  ASSERT_EQ(limited->status, 429) << limited->body;
  EXPECT_EQ(parse(limited)["code"], "rate_limited");
  EXPECT_TRUE(parse(limited)["error"].is_string());
  EXPECT_GT(std::stoi(limited->header("Retry-After")), 0);
  EXPECT_EQ(post("/api/auth/login", {{"username", "late"}, {"auth_token", random_hex(32)}})->status, 401);
  // A refused registration must leave no row. The sign-in above cannot prove that by itself, since
  // a wrong token answers 401 as well.
  EXPECT_EQ(stored_value("SELECT COUNT(*) FROM users WHERE username = ?", {"late"}), "0");

  // Another client behind the same proxy is not held up.
  EXPECT_EQ(register_from("203.0.113.6", "neighbour")->status, 201);
  // Once the window has passed, the address may make accounts again.
  clock.advance_s(60 * 60 + 1);
  // It is the same name that was refused before, so the refusal has not reserved it either.
  EXPECT_EQ(register_from("203.0.113.5", "late")->status, 201);
}

// From a peer that is no trusted proxy, whatever names a client is dropped:
// a new address in each request is still the one peer.
class UntrustedPeerTest : public RegistrationLimitTest {
 protected:
  Settings settings() const override {
    Settings s = RegistrationLimitTest::settings();
    s.trusted_proxies.clear();
    return s;
  }
};

TEST_F(UntrustedPeerTest, AddressHeadersFromAnyOtherPeerAreDropped) {
  const char* const forms[] = {"X-Real-IP", "X-Forwarded-For", "Forwarded"};
  int n = 0;
  for (const char* name : forms) {
    for (int i = 0; i < 2; ++i, ++n) {
      Account a;
      a.username = "user" + std::to_string(n);
      const std::string address = "203.0.113." + std::to_string(n);
      // The Forwarded header names the client as "for=" and an address, while the other two carry
      // the bare address.
      const std::string value = std::string(name) == "Forwarded" ? "for=" + address : address;
      auto r = client().post("/api/auth/register", {{name, value}}, register_body(a).dump(), "application/json");
      ASSERT_TRUE(r);
      // The limit is 3 per address, and every request here comes from 127.0.0.1.
      EXPECT_EQ(r->status, n < 3 ? 201 : 429) << name << ": " << r->body;
    }
  }
}

TEST_F(ApiTest, ProfileSettingsAndKeys) {
  Account alice = sign_up("alice");
  json profile = parse(get("/api/auth/profile", alice.access_token));
  // Compares the whole object, so a field added to the profile answer makes this fail until it is
  // listed here.
  EXPECT_EQ(
      profile,
      json({{"username", "alice"}, {"first_name", ""}, {"last_name", ""}, {"email", ""}, {"has_password", true}}));
  auto updated = put("/api/auth/profile", {{"first_name", "Alice"}, {"last_name", "Liddell"}, {"email", "a@b.c"}},
                     alice.access_token);
  ASSERT_EQ(updated->status, 200);
  EXPECT_EQ(parse(updated)["last_name"], "Liddell");
  EXPECT_EQ(put("/api/auth/profile", {{"email", "nope"}}, alice.access_token)->status, 400);

  const json keys = parse(get("/api/auth/keys", alice.access_token));
  EXPECT_EQ(keys["argon2_salt"], alice.salt);
  EXPECT_EQ(keys["pq_priv_encrypted"].get<std::string>().size(), 3240u);

  json settings = parse(get("/api/auth/settings", alice.access_token));
  EXPECT_EQ(settings["date_format"], "iso");
  EXPECT_EQ(settings["user_labels_json"], "[]");
  // The labels travel as a string that happens to contain JSON, not as a JSON list. The service
  // has to give the same text back, and the last check of this test sends a real list and expects
  // 400.
  const std::string labels = R"([{"name":"work","color":"#7c3aed"}])";
  auto patched = patch("/api/auth/settings", {{"user_labels_json", labels}, {"locale", "de-DE"}}, alice.access_token);
  ASSERT_EQ(patched->status, 200);
  EXPECT_EQ(parse(patched)["user_labels_json"], labels);
  // This patch names one other setting. The labels and the locale from the patch before must still
  // be there afterwards.
  ASSERT_EQ(patch("/api/auth/settings", {{"default_share_expiry_days", 7}}, alice.access_token)->status, 200);
  settings = parse(get("/api/auth/settings", alice.access_token));
  EXPECT_EQ(settings["user_labels_json"], labels);
  EXPECT_EQ(settings["locale"], "de-DE");
  EXPECT_EQ(settings["default_share_expiry_days"], 7);
  EXPECT_EQ(patch("/api/auth/settings", {{"accessibility_reduce_motion", "yes"}}, alice.access_token)->status, 400);
  EXPECT_EQ(patch("/api/auth/settings", {{"user_labels_json", json::array()}}, alice.access_token)->status, 400);
}

TEST_F(ApiTest, DeletingTheAccountRevokesTokensAndRemovesItsFiles) {
  Account alice = sign_up("alice");
  const std::string id = create_vault(alice);
  ASSERT_EQ(post_bytes("/api/mindmaps/" + id + "/upload", "content", alice.access_token)->status, 200);
  // Vault files lie under a folder named after the vault's id. That it exists now is what gives
  // the check after the deletion its meaning.
  const auto objects = data.path() / "objects" / "vaults" / id;
  ASSERT_TRUE(std::filesystem::exists(objects));

  // Deleting an account takes the auth_token in the body besides the access token in the header.
  ASSERT_EQ(del("/api/auth/profile", {{"auth_token", alice.auth_token}}, alice.access_token)->status, 204);
  // The clock has not moved, so this token has not expired. It is refused because its account is
  // gone.
  EXPECT_EQ(get("/api/mindmaps", alice.access_token)->status, 401);
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh_token", alice.refresh_token}})->status, 401);
  // Passes if the versions folder is gone or is there but empty. The exists() test must come
  // first, because is_empty() throws for a path that does not exist.
  EXPECT_FALSE(std::filesystem::exists(objects / "versions") && !std::filesystem::is_empty(objects / "versions"));
  // The name is free again.
  Account again;
  again.username = "alice";
  EXPECT_EQ(post("/api/auth/register", register_body(again))->status, 201);
}

TEST_F(ApiTest, StorageSummaryCountsVersionsAndFiles) {
  Account alice = sign_up("alice");
  const std::string a = create_vault(alice);
  const std::string b = create_vault(alice);
  post_bytes("/api/mindmaps/" + a + "/upload", std::string(100, 'a'), alice.access_token);
  post_bytes("/api/mindmaps/" + a + "/upload", std::string(50, 'a'), alice.access_token);
  const json s = parse(get("/api/mindmaps/my/storage", alice.access_token));
  // Both versions of vault a count, not just the current one: 100 + 50 = 150 bytes.
  EXPECT_EQ(s["total_bytes"], 150);
  EXPECT_EQ(s["attachment_count"], 0);
  // Vault b has no content but must be listed all the same, with zero versions.
  ASSERT_EQ(s["vaults"].size(), 2u);
  // The entries are told apart by id, so the test does not depend on the order in which the vaults
  // come.
  for (const auto& v : s["vaults"]) {
    if (v["id"] == a) {
      EXPECT_EQ(v["version_count"], 2);
      EXPECT_EQ(v["total_bytes"], 150);
    } else {
      EXPECT_EQ(v["id"], b);
      EXPECT_EQ(v["version_count"], 0);
    }
  }
}

TEST_F(ApiTest, ListReflectsEveryChangeDespiteCaching) {
  Account alice = sign_up("alice");
  const std::string a = create_vault(alice);
  // This read matters for more than its own check: it gives the service an answer it might keep.
  // Creating, changing and deleting a vault must each show in the read that follows, and a stale
  // list would fail there.
  EXPECT_EQ(parse(get("/api/mindmaps", alice.access_token)).size(), 1u);
  const std::string b = create_vault(alice);
  EXPECT_EQ(parse(get("/api/mindmaps", alice.access_token)).size(), 2u);
  put("/api/mindmaps/" + a + "/meta", {{"vault_color", "#123456"}}, alice.access_token);
  json list = parse(get("/api/mindmaps", alice.access_token));
  bool found = false;
  // value() returns the empty string for an entry without a colour key, so the vault whose colour
  // was not set does not disturb the search.
  for (const auto& v : list) found = found || v.value("vault_color", "") == "#123456";
  EXPECT_TRUE(found);
  del("/api/mindmaps/" + b, alice.access_token);
  list = parse(get("/api/mindmaps", alice.access_token));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], a);
}

TEST_F(ApiTest, CrossOriginCallsOnlyFromAllowedOrigins) {
  Account alice = sign_up("alice");
  Headers allowed = bearer(alice.access_token);
  allowed.emplace("Origin", "cbn://app");
  auto ok = client().get("/api/mindmaps", allowed);
  EXPECT_EQ(ok->header("Access-Control-Allow-Origin"), "cbn://app");

  Headers foreign = bearer(alice.access_token);
  foreign.emplace("Origin", "https://evil.example");
  // The request itself is still answered. Leaving the header out is enough, as a browser then
  // keeps the answer from the foreign page.
  EXPECT_FALSE(client().get("/api/mindmaps", foreign)->has_header("Access-Control-Allow-Origin"));

  // A browser sends this preflight without the token, so it must be answered before any sign-in
  // check.
  auto preflight = client().options("/api/mindmaps",
                                    {{"Origin", "http://localhost:5173"}, {"Access-Control-Request-Method", "PUT"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(preflight->header("Access-Control-Allow-Origin"), "http://localhost:5173");
  // The token travels in the Authorization header, so a browser would refuse to send the real
  // request if the preflight did not allow that header.
  EXPECT_NE(preflight->header("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
  EXPECT_FALSE(preflight->has_header("Access-Control-Allow-Credentials"));
}

TEST_F(ApiTest, EmptyListsAndUnknownRoutesAnswerAsTheClientExpects) {
  Account alice = sign_up("alice");
  const std::string id = create_vault(alice);
  // Called with an empty access token, so this route has to answer someone who is not signed in.
  EXPECT_EQ(parse(get("/api/oidc/providers", "")), json::array());
  // Lists the editor reads beside the files: nothing exists yet.
  EXPECT_EQ(parse(get("/api/mindmaps/" + id + "/shares", alice.access_token)), json::array());
  // A vault without shares answers with an empty list, while a vault without a publication answers
  // 404, because that route stands for one thing and not for a list.
  EXPECT_EQ(get("/api/mindmaps/" + id + "/publication", alice.access_token)->status, 404);
  Account bob = sign_up("bob");
  EXPECT_EQ(get("/api/mindmaps/" + id + "/shares", bob.access_token)->status, 404);
  EXPECT_EQ(post("/api/mindmaps/" + id + "/notifications/summary", json::object(), alice.access_token)->status, 404);
  auto unknown = get("/api/nothing/here", alice.access_token);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(parse(unknown)["error"], "Not found");
  // The path exists for other methods. An unsupported method on it still answers 404, not 405.
  EXPECT_EQ(client().patch("/api/mindmaps", bearer(alice.access_token), "{}", "application/json")->status, 404);
}

TEST_F(ApiTest, EverythingSurvivesARestart) {
  Account alice = sign_up("alice");
  const std::string id = create_vault(alice);
  const std::string base = "/api/mindmaps/" + id;
  post_bytes(base + "/upload", "first", alice.access_token);
  post_bytes(base + "/upload", "second", alice.access_token);
  put(base + "/meta", {{"vault_labels", {"kept"}}}, alice.access_token);
  patch("/api/auth/settings", {{"user_labels_json", "[1]"}}, alice.access_token);
  // Taken before the restart and compared as a whole afterwards, so ids, numbers, sizes and
  // envelopes must all come back unchanged. The writes above are not checked one by one; one that
  // failed would show in the checks after the restart.
  const json versions_before = parse(get(base + "/versions", alice.access_token));

  restart();

  // The old access token is still valid, and a fresh sign-in works too.
  EXPECT_EQ(get("/api/mindmaps", alice.access_token)->status, 200);
  log_in(alice);
  EXPECT_EQ(parse(get("/api/mindmaps", alice.access_token))[0]["vault_labels"], json({"kept"}));
  EXPECT_EQ(parse(get(base + "/versions", alice.access_token)), versions_before);
  EXPECT_EQ(get(base + "/blob", alice.access_token)->body, "second");
  // The list is newest first, so entry 1 is the upload "first". Its bytes must still be found
  // under the old id.
  EXPECT_EQ(
      get(base + "/blob?version_id=" + versions_before[1]["version_id"].get<std::string>(), alice.access_token)->body,
      "first");
  EXPECT_EQ(parse(get("/api/auth/settings", alice.access_token))["user_labels_json"], "[1]");
}

class WebAppTest : public ServiceTest {
 protected:
  // The files are written before the base class sets up, so the web folder is complete by the time
  // the service is given it. Each ofstream is a temporary that closes at the end of its line,
  // which puts the content on disk at once.
  void SetUp() override {
    std::filesystem::create_directories(web.path() / "assets");
    std::ofstream(web.path() / "index.html") << "<!doctype html><title>app</title>";
    std::ofstream(web.path() / "assets" / "app-1234.js") << "console.log(1)";
    std::ofstream(data.path() / "outside.txt") << "private";
    ServiceTest::SetUp();
  }
  Settings settings() const override {
    Settings s = ServiceTest::settings();
    s.web_dir = web.path();
    return s;
  }
  TempDir web;
};

TEST_F(WebAppTest, ServesTheAppWithFallbackForItsRoutesOnly) {
  struct Case {
    std::string path;
    int status;
    std::string type;
    std::string body_start;
  };
  // Paths that name no file fall back to index.html with 200, so that the app can route them
  // itself. The fallback must not cover missing assets, dot files, parent folders or unknown paths
  // under /api and /share. Those get a JSON 404, as a page of HTML in place of a script or an API
  // answer would confuse whatever asked for it.
  const std::vector<Case> cases = {
      {"/", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/vaults/1234", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/login?next=/vaults", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/assets/app-1234.js", 200, "text/javascript; charset=utf-8", "console.log"},
      {"/assets/missing.js", 404, "application/json", "{"},
      {"/../outside.txt", 404, "application/json", "{"},
      {"/%2e%2e/outside.txt", 404, "application/json", "{"},
      {"/.hidden", 404, "application/json", "{"},
      {"/api/unknown", 404, "application/json", "{"},
      {"/share/xyz", 404, "application/json", "{"},
      {"/share/a/b/c", 404, "application/json", "{"},
  };
  for (const auto& c : cases) {
    auto r = client().get(c.path.c_str());
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path;
    EXPECT_EQ(r->header("Content-Type"), c.type) << c.path;
    // A match at position 0 means the body begins with the expected text.
    EXPECT_EQ(r->body.rfind(c.body_start, 0), 0u) << c.path << ": " << r->body;
    EXPECT_EQ(r->header("X-Content-Type-Options"), "nosniff") << c.path;
  }
  // Answers are never Brotli-compressed on the fly; API answers not at all.
  auto script = client().get("/assets/app-1234.js", {{"Accept-Encoding", "gzip, deflate, br"}});
  // Other encodings such as gzip remain allowed for the script; only "br" is ruled out. The API
  // answer below may have no encoding at all.
  EXPECT_NE(script->header("Content-Encoding"), "br");
  auto api = client().get("/api/auth/salt?username=abc", {{"Accept-Encoding", "gzip, br"}});
  EXPECT_FALSE(api->has_header("Content-Encoding"));
  // The asset may be kept for 31,536,000 seconds, which is 365 days, without asking again. The
  // start page is marked no-cache and has to be checked each time, so a page naming new asset
  // files is picked up.
  EXPECT_EQ(client().get("/assets/app-1234.js")->header("Cache-Control"), "public, max-age=31536000, immutable");
  EXPECT_EQ(client().get("/")->header("Cache-Control"), "no-cache");
}

// Only the embed page itself, /embed/ and one publish id, may sit in another
// site's frame; anything else under /embed is the whole app and may not.
TEST_F(WebAppTest, OnlyTheEmbedPageMayBeFramed) {
  struct Case {
    std::string path;
    bool framable;
  };
  // The ids differ from the good one in small ways: a slash at the end, a further segment, no id,
  // or characters that decode to "<x>". "/embedded/x" catches a check that only compares the
  // beginning of the path.
  const std::vector<Case> cases = {
      {"/embed/0b6f3c1e-8a4d-4f7b-9c2e-5d1a7e3f9b20", true},
      {"/embed/0b6f3c1e-8a4d-4f7b-9c2e-5d1a7e3f9b20/", false},
      {"/embed/a/b", false},
      {"/embed/a/login", false},
      {"/embed/", false},
      {"/embed", false},
      {"/embedded/x", false},
      {"/embed/%3Cx%3E", false},
      {"/", false},
      {"/login", false},
  };
  for (const auto& c : cases) {
    auto r = client().get(c.path.c_str());
    ASSERT_TRUE(r) << c.path;
    // Every path here serves the app with 200, so the headers alone decide whether it may be
    // framed.
    ASSERT_EQ(r->status, 200) << c.path;
    const std::string policy = r->header("Content-Security-Policy");
    // Only frame-ancestors is looked for, so the embed page may still carry other policies.
    if (c.framable) {
      EXPECT_EQ(policy.find("frame-ancestors"), std::string::npos) << c.path;
    } else {
      EXPECT_EQ(policy, "frame-ancestors 'none'") << c.path;
      EXPECT_EQ(r->header("Cross-Origin-Opener-Policy"), "same-origin") << c.path;
    }
  }
}

}  // namespace
}  // namespace cbn::svc::testing
