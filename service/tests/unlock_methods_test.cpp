// Remembered devices: the unlock-method endpoints and their store.
#include "store/sqlite/sqlite_metadata_store.h"
#include "test_support.h"
#include "util/ids.h"

namespace cbn::svc::testing {
namespace {

const std::string kMethods = "/api/auth/unlock-methods";

// A body the service accepts: the default wrapped key is drawn afresh on each call, so two bodies
// with the same id still differ in their key. Tests that need to compare the key later pass their
// own.
json method_body(const std::string& id, const std::string& wrapped = b64(60)) {
  return {{"id", id}, {"kind", "device"}, {"label", "Chrome on Linux"}, {"wrapped_master_key", wrapped}};
}

// The claims part of an access token, read the way the web app reads it.
json token_claims(const std::string& token) {
  // Cuts out the middle of three dot-separated parts. With no dot at all, a + 1 wraps round to 0
  // and the second search misses too, so checking both results afterwards is enough.
  const auto a = token.find('.');
  const auto b = token.find('.', a + 1);
  if (a == std::string::npos || b == std::string::npos) return json();
  std::string part = token.substr(a + 1, b - a - 1);
  // Turns the URL alphabet of Base64 into the standard one. The padding it leaves off is put back
  // next: a part of 22 characters gets two '=' to reach 24.
  for (char& c : part) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (part.size() % 4) part += '=';
  auto bytes = base64_decode(part);
  if (!bytes) return json();
  // Parsing with exceptions off gives a discarded value for bad JSON, which is no object, so the
  // caller's is_object check reports it as a test failure.
  return json::parse(std::string(bytes->begin(), bytes->end()), nullptr, false);
}

class UnlockMethodsTest : public ServiceTest {};

// Reads the claims of tokens from registration, a second login, a refresh and another account, and
// compares their subjects.
TEST_F(UnlockMethodsTest, AccessTokensNameTheirUserAndNothingElse) {
  Account alice = sign_up("alice");
  const json claims = token_claims(alice.access_token);
  ASSERT_TRUE(claims.is_object()) << alice.access_token;
  const std::string sub = claims.value("sub", "");
  EXPECT_TRUE(is_uuid(sub)) << sub;
  // Exactly one claim, so anything added to the token beside sub fails here.
  EXPECT_EQ(claims.size(), 1u);

  // The same subject in every session of the account, another for anyone else.
  log_in(alice);
  // log_in overwrote both tokens in alice, so this one belongs to the second session, and so does
  // the refresh token sent next.
  EXPECT_EQ(token_claims(alice.access_token)["sub"], sub);
  auto renewed = post("/api/auth/refresh", {{"refresh_token", alice.refresh_token}});
  EXPECT_EQ(token_claims(parse(renewed)["access_token"])["sub"], sub);
  EXPECT_NE(token_claims(sign_up("bob").access_token)["sub"], sub);

  // The subject is no credential: a token made up around it is refused.
  const std::string forged = alice.access_token.substr(0, alice.access_token.rfind('.') + 1) + random_hex(32);
  // The forged token keeps the real first two parts, up to and including the last dot, and ends in
  // 64 random hex digits.
  EXPECT_EQ(get("/api/mindmaps", forged)->status, 401);
}

// Follows one method through its life: created, listed, read, joined by a second one, then
// deleted.
TEST_F(UnlockMethodsTest, RegisterListReadAndRevoke) {
  Account alice = sign_up("alice");
  const std::string id = new_uuid();
  const std::string wrapped = b64(60);
  auto created = post(kMethods, method_body(id, wrapped), alice.access_token);
  ASSERT_EQ(created->status, 204) << created->body;

  json list = parse(get(kMethods, alice.access_token));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], id);
  EXPECT_EQ(list[0]["kind"], "device");
  EXPECT_EQ(list[0]["label"], "Chrome on Linux");
  // Exact equality works because the manual clock stands still until the test moves it.
  EXPECT_EQ(list[0]["created_at"], rfc3339(clock.now_us()));
  EXPECT_EQ(list[0]["last_used_at"], nullptr);
  // The list never carries the sealed copies.
  EXPECT_FALSE(list[0].contains("wrapped_master_key"));

  // Moves time on so that the stamp left by the read can be told apart from created_at.
  clock.advance_s(60);
  auto read = get(kMethods + "/" + id, alice.access_token);
  ASSERT_EQ(read->status, 200);
  // Compares the whole object, so an extra field in the answer would fail as well.
  EXPECT_EQ(parse(read), json({{"wrapped_master_key", wrapped}}));
  EXPECT_EQ(parse(get(kMethods, alice.access_token))[0]["last_used_at"], rfc3339(clock.now_us()));

  // Newest first.
  clock.advance_s(60);
  // Created 120 seconds after the first, so the order of the list does not hang on a tie.
  const std::string second = new_uuid();
  ASSERT_EQ(post(kMethods, method_body(second), alice.access_token)->status, 204);
  list = parse(get(kMethods, alice.access_token));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], second);

  ASSERT_EQ(del(kMethods + "/" + id, alice.access_token)->status, 204);
  auto gone = get(kMethods + "/" + id, alice.access_token);
  EXPECT_EQ(gone->status, 404);
  EXPECT_EQ(parse(gone)["error"], "Unlock method not found");
  // Deleting twice is not silently accepted: the second call finds nothing and answers 404, like
  // the read before it.
  EXPECT_EQ(del(kMethods + "/" + id, alice.access_token)->status, 404);
  list = parse(get(kMethods, alice.access_token));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], second);
}

// Bob tries to list, read and delete alice's method, then makes and deletes one of his own under
// the same id.
TEST_F(UnlockMethodsTest, AnotherUsersMethodIsNotFound) {
  Account alice = sign_up("alice");
  Account bob = sign_up("bob");
  const std::string id = new_uuid();
  const std::string wrapped = b64(60);
  ASSERT_EQ(post(kMethods, method_body(id, wrapped), alice.access_token)->status, 204);

  // An empty array, not an error: bob's list is valid and merely has nothing of alice's in it.
  EXPECT_EQ(parse(get(kMethods, bob.access_token)), json::array());
  EXPECT_EQ(get(kMethods + "/" + id, bob.access_token)->status, 404);
  EXPECT_EQ(del(kMethods + "/" + id, bob.access_token)->status, 404);
  // Ids are per account: bob's own method of that id leaves alice's alone.
  ASSERT_EQ(post(kMethods, method_body(id), bob.access_token)->status, 204);
  ASSERT_EQ(del(kMethods + "/" + id, bob.access_token)->status, 204);
  EXPECT_EQ(parse(get(kMethods + "/" + id, alice.access_token))["wrapped_master_key"], wrapped);
  // The read just above stamped this use, and the clock has not moved during the test.
  EXPECT_EQ(parse(get(kMethods, alice.access_token))[0]["last_used_at"], rfc3339(clock.now_us()));
}

TEST_F(UnlockMethodsTest, RefusesWhatCannotBeARememberedDevice) {
  Account alice = sign_up("alice");
  const std::string id = new_uuid();
  // Each case changes one field of an otherwise valid body, so a 400 can be put down to that
  // field. Two are subtler than they look: 59 bytes encode to 80 Base64 characters just as 60 do,
  // so only the decoded size tells them apart, and the 80 asterisks have the right length but the
  // wrong alphabet. The nullptr case removes the key altogether, since a merge patch treats null
  // as a deletion.
  const std::vector<std::pair<std::string, json>> cases = {
      {"an id that is no UUID", with(method_body(id), {{"id", "device-1"}})},
      {"an upper-case UUID", with(method_body(id), {{"id", "0B0C5A2E-1D2F-4A6B-8C7D-9E0F1A2B3C4D"}})},
      {"another kind", with(method_body(id), {{"kind", "password"}})},
      {"a wrapped key of 59 bytes", with(method_body(id), {{"wrapped_master_key", b64(59)}})},
      {"a wrapped key that is not Base64", with(method_body(id), {{"wrapped_master_key", std::string(80, '*')}})},
      {"no wrapped key", with(method_body(id), {{"wrapped_master_key", nullptr}})},
      {"a label with a line break", with(method_body(id), {{"label", "Chrome\non Linux"}})},
      {"a label of 201 bytes", with(method_body(id), {{"label", std::string(201, 'x')}})},
  };
  for (const auto& [what, body] : cases) {
    auto r = post(kMethods, body, alice.access_token);
    ASSERT_TRUE(r) << what;
    EXPECT_EQ(r->status, 400) << what << ": " << r->body;
  }
  // None of the refused bodies left a row behind.
  EXPECT_EQ(parse(get(kMethods, alice.access_token)), json::array());

  // The unchanged body is accepted, which shows that the id used in the cases was good. Sending
  // the id again is a conflict even though the wrapped key is a new one.
  ASSERT_EQ(post(kMethods, method_body(id), alice.access_token)->status, 204);
  auto again = post(kMethods, method_body(id), alice.access_token);
  EXPECT_EQ(again->status, 409);
  // In the path a malformed id is simply not found, whereas in a body it is a 400.
  EXPECT_EQ(get(kMethods + "/not-a-uuid", alice.access_token)->status, 404);
}

TEST_F(UnlockMethodsTest, EveryCallNeedsASession) {
  const std::string path = kMethods + "/" + new_uuid();
  EXPECT_EQ(client().get(kMethods.c_str())->status, 401);
  // Without a token argument the helper sends no Authorization header, so the valid body cannot be
  // what is refused.
  EXPECT_EQ(post(kMethods, method_body(new_uuid()))->status, 401);
  EXPECT_EQ(client().get(path.c_str())->status, 401);
  EXPECT_EQ(client().del(path.c_str())->status, 401);
}

// Works on the SQLite store directly, without a service, whatever CBN_TEST_DATABASE says. The
// folder is declared before the store, so the store is destroyed before its files are removed.
TEST(UnlockMethodStoreTest, DeletingTheUserRemovesItsMethods) {
  TempDir dir;
  SqliteMetadataStore meta(dir.path() / "test.db", 2);
  UserRecord u;
  u.id = new_uuid();
  u.username = "alice";
  u.auth_hash = "x";
  u.keys.argon2_salt = "salt";
  ASSERT_TRUE(meta.create_user(u));
  UnlockMethodRecord m{new_uuid(), u.id, "device", "Firefox", "wrapped", 10, std::nullopt};
  ASSERT_TRUE(meta.create_unlock_method(m));
  // The same record a second time is reported by false, not by an exception.
  EXPECT_FALSE(meta.create_unlock_method(m));
  ASSERT_EQ(meta.list_unlock_methods(u.id).size(), 1u);

  // Only the user is deleted here; the methods have to go with it, both from the list and for use
  // by id.
  ASSERT_TRUE(meta.delete_user(u.id));
  EXPECT_TRUE(meta.list_unlock_methods(u.id).empty());
  EXPECT_FALSE(meta.use_unlock_method(u.id, m.id, 20));
}

}  // namespace
}  // namespace cbn::svc::testing
