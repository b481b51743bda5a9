// Support conversations, the support team's public key and side, and the
// account's notifications with their summary and settings.
#include <fstream>

#include "domain/notifications.h"
#include "store/postgres/postgres_stores.h"
#include "store/sqlite/sqlite_support_store.h"
#include "test_support.h"
#include "util/ids.h"

namespace cbn::svc::testing {
namespace {

// Requests carry this text itself, while the settings hold only its SHA-256.
const std::string kAdminToken = "support-team-token-for-tests-only";

// The lengths matter: the refusal cases below use 59 in place of 60 and 1087 in place of 1088.
json envelope() { return {{"wrapped_dek", b64(60)}, {"eph_classical", b64(32)}, {"eph_pq", b64(1088)}}; }

// A complete body that the service accepts. Refusal cases start from it and spoil one field, so it
// has to stay valid for them to prove anything.
json thread_body() {
  return {{"subject", b64(40)},
          {"body_md", b64(120)},
          {"topic", "support"},
          {"user_envelope", envelope()},
          {"admin_envelope", envelope()}};
}

// Runs the service with support switched on, which takes both a public key file and the digest of
// the support team's token. The key file lives in a temporary directory of its own.
class SupportTest : public ServiceTest {
 protected:
  TempDir keys;
  json public_key = {{"classical_public_key", b64(32)}, {"pq_public_key", b64(1184)}};

  // The key file is written before the base SetUp(), so it already exists when the service set up
  // there looks at the path from settings(). The temporary stream closes at the end of its
  // statement, which puts the contents on disk.
  void SetUp() override {
    std::ofstream(keys.path() / "support-public.json") << public_key.dump();
    ServiceTest::SetUp();
  }
  Settings settings() const override {
    Settings s = ServiceTest::settings();
    s.support_public_key_file = keys.path() / "support-public.json";
    s.support_admin_token_sha256 = sha256_hex(kAdminToken);
    return s;
  }
  // A failed creation is recorded but does not stop the test, and the id returned is then empty if
  // the answer has none.
  std::string create_thread(const Account& a, const json& body = thread_body()) {
    auto r = post("/api/messages", body, a.access_token);
    EXPECT_EQ(r->status, 201) << r->body;
    return parse(r).value("id", "");
  }
  // Reads only the total, which the tests use as the count of unread items.
  std::int64_t summary(const Account& a) { return parse(get("/api/notifications/summary", a.access_token))["total"]; }
};

// The empty token stands for a request without a login. The whole object is compared, so an
// additional field in the answer would fail the test as well.
TEST_F(SupportTest, TheAdminKeyIsTheConfiguredPublicKeyAndNeedsNoToken) {
  auto r = get("/api/public/admin-key", "");
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(parse(r), with(public_key, {{"configured", true}}));
}

// Follows one thread through both sides: the user opens it, support lists and answers it, the user
// reads and replies. The user's summary goes from 0 to 1 with the answer and back to 0 once the
// thread is opened.
TEST_F(SupportTest, AConversationTravelsSealedBothWaysAndCountsTheAnswerAsUnread) {
  Account alice = sign_up("alice");
  // Kept in a variable so that both sides' answers can be compared with exactly what was sent.
  const json body = thread_body();
  const std::string id = create_thread(alice, body);
  ASSERT_TRUE(is_uuid(id));

  // The user's list gives the user's envelope and the sealed texts as sent.
  json list = parse(get("/api/messages?state=all&limit=50", alice.access_token));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["envelope"], body["user_envelope"]);
  EXPECT_EQ(list[0]["subject"], body["subject"]);
  EXPECT_EQ(list[0]["preview"], body["body_md"]);
  // A user's own message does not count as unread for that user, though the same message is unread
  // for support further down.
  EXPECT_EQ(list[0]["unread"], 0);
  EXPECT_EQ(list[0]["topic"], "support");
  EXPECT_EQ(summary(alice), 0);

  // The support side sees the thread with its own envelope, unread for it.
  auto admin = client().get("/api/support-admin/threads", bearer(kAdminToken));
  ASSERT_EQ(admin->status, 200) << admin->body;
  json admin_list = parse(admin);
  ASSERT_EQ(admin_list.size(), 1u);
  // Each side gets only the envelope made for it under the same field name, so the user's list and
  // this one differ here for the same thread.
  EXPECT_EQ(admin_list[0]["envelope"], body["admin_envelope"]);
  EXPECT_EQ(admin_list[0]["username"], "alice");
  EXPECT_EQ(admin_list[0]["unread"], 1);
  json detail = parse(client().get(("/api/support-admin/threads/" + id).c_str(), bearer(kAdminToken)));
  ASSERT_EQ(detail["messages"].size(), 1u);
  EXPECT_EQ(detail["messages"][0]["body_md"], body["body_md"]);
  EXPECT_EQ(detail["messages"][0]["sender"], "user");

  // The answer is one unread message for the user until the thread is opened.
  const std::string answer = b64(90);
  // Moves the test clock on so that the answer is later than the opening message and time alone
  // settles their order.
  clock.advance_s(60);
  auto replied = client().post(("/api/support-admin/threads/" + id + "/replies").c_str(), bearer(kAdminToken),
                               json{{"body_md", answer}, {"sender_label", "Dana"}}.dump(), "application/json");
  ASSERT_EQ(replied->status, 201) << replied->body;
  EXPECT_EQ(parse(replied)["sender"], "admin");
  EXPECT_EQ(summary(alice), 1);
  list = parse(get("/api/messages?state=unread&limit=50", alice.access_token));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["unread"], 1);
  // The preview follows the latest message, so it now holds the answer and no longer the opening
  // text.
  EXPECT_EQ(list[0]["preview"], answer);

  // This read is what marks the answer as seen: no other request lies between the summary of 1
  // above and the 0 below.
  detail = parse(get("/api/messages/" + id, alice.access_token));
  EXPECT_EQ(detail["can_reply"], true);
  ASSERT_EQ(detail["messages"].size(), 2u);
  // Messages come oldest first, so index 1 is the answer. The label is the one support sent with
  // its reply.
  EXPECT_EQ(detail["messages"][1]["sender_label"], "Dana");
  EXPECT_EQ(detail["messages"][1]["body_md"], answer);
  EXPECT_EQ(summary(alice), 0);

  // The user's reply answers the new message and moves the thread's time.
  auto reply = post("/api/messages/" + id + "/replies", {{"body_md", b64(50)}}, alice.access_token);
  ASSERT_EQ(reply->status, 201) << reply->body;
  EXPECT_EQ(parse(reply)["sender"], "user");
  EXPECT_EQ(parse(get("/api/messages", alice.access_token))[0]["last_message_at"], parse(reply)["created_at"]);
}

TEST_F(SupportTest, ThreadsBelongToTheirUserAndDeletingLeavesTheSupportCopy) {
  Account alice = sign_up("alice");
  Account bob = sign_up("bob");
  const std::string id = create_thread(alice);
  // Someone else's thread answers 404, just like one that does not exist, so bob does not learn
  // from the status that the id is in use.
  EXPECT_EQ(get("/api/messages/" + id, bob.access_token)->status, 404);
  EXPECT_EQ(post("/api/messages/" + id + "/replies", {{"body_md", b64(50)}}, bob.access_token)->status, 404);
  EXPECT_EQ(del("/api/messages/" + id, bob.access_token)->status, 404);
  EXPECT_EQ(parse(get("/api/messages", bob.access_token)), json::array());
  // A malformed id is treated as not found and not as a bad request.
  EXPECT_EQ(get("/api/messages/not-an-id", alice.access_token)->status, 404);

  EXPECT_EQ(del("/api/messages/" + id, alice.access_token)->status, 204);
  EXPECT_EQ(parse(get("/api/messages", alice.access_token)), json::array());
  EXPECT_EQ(get("/api/messages/" + id, alice.access_token)->status, 404);
  // Deleting twice gives 404 the second time, since the thread is already gone for its user.
  EXPECT_EQ(del("/api/messages/" + id, alice.access_token)->status, 404);
  json admin_list = parse(client().get("/api/support-admin/threads", bearer(kAdminToken)));
  ASSERT_EQ(admin_list.size(), 1u);
  // For support, deletion is only a flag: the thread stays in the list, marked as deleted by the
  // user.
  EXPECT_EQ(admin_list[0]["user_deleted"], true);
}

TEST_F(SupportTest, BadThreadsAndRequestsAreRefusedAndStoreNothing) {
  Account alice = sign_up("alice");
  // Each body breaks the form in its own way: an unknown topic, text that is not base64, texts too
  // short or too long, envelope parts one byte short, and in the last one a missing topic and
  // admin_envelope.
  const json cases[] = {
      with(thread_body(), {{"topic", "billing"}}),
      with(thread_body(), {{"subject", "not base64!"}}),
      with(thread_body(), {{"subject", b64(20)}}),  // shorter than a sealed text
      with(thread_body(), {{"body_md", b64(40000)}}),
      with(thread_body(), {{"user_envelope", {{"wrapped_dek", b64(59)}}}}),
      with(thread_body(), {{"admin_envelope", {{"eph_pq", b64(1087)}}}}),
      json{{"subject", b64(40)}, {"body_md", b64(40)}, {"user_envelope", envelope()}},
  };
  for (const json& body : cases) {
    auto r = post("/api/messages", body, alice.access_token);
    // The message is cut to 200 characters because one case holds a very long text.
    EXPECT_EQ(r->status, 400) << body.dump().substr(0, 200);
  }
  // An empty list after all the refusals shows that none of them left a thread behind.
  EXPECT_EQ(parse(get("/api/messages", alice.access_token)), json::array());
  EXPECT_EQ(get("/api/messages?state=archived", alice.access_token)->status, 400);
  // Limits out of range or not numeric are refused, not replaced by a default.
  EXPECT_EQ(get("/api/messages?limit=0", alice.access_token)->status, 400);
  EXPECT_EQ(get("/api/messages?limit=ten", alice.access_token)->status, 400);
  EXPECT_EQ(get("/api/messages", "")->status, 401);
  EXPECT_EQ(post("/api/messages", thread_body(), "")->status, 401);
}

TEST_F(SupportTest, TheSupportSideNeedsItsOwnToken) {
  Account alice = sign_up("alice");
  const std::string id = create_thread(alice);
  // The three tokens are none at all, a valid login of an ordinary user, and the right token with
  // one character added, which a comparison of prefixes alone would let through.
  for (const std::string& token : {std::string(), alice.access_token, kAdminToken + "x"}) {
    EXPECT_EQ(get("/api/support-admin/threads", token)->status, 401) << token;
    EXPECT_EQ(post("/api/support-admin/threads/" + id + "/replies", {{"body_md", b64(50)}}, token)->status, 401);
  }
  // A stored reply would have raised alice's summary to 1, so 0 confirms that the refused replies
  // had no effect.
  EXPECT_EQ(summary(alice), 0);
}

// Derives straight from ServiceTest and so lacks the key file and token digest that SupportTest
// adds to the settings.
class SupportOffTest : public ServiceTest {};

TEST_F(SupportOffTest, WithoutKeysSupportIsUnavailableAndTheSupportSideClosed) {
  Account alice = sign_up("alice");
  // The key request still succeeds and reports the missing setup in its body. The parentheses
  // round the json value keep its commas from splitting the macro's arguments.
  EXPECT_EQ(parse(get("/api/public/admin-key", "")),
            (json{{"configured", false}, {"classical_public_key", ""}, {"pq_public_key", ""}}));
  auto r = post("/api/messages", thread_body(), alice.access_token);
  // Opening a thread is a conflict with the service's setup here, not a bad request: the same body
  // is accepted in SupportTest.
  EXPECT_EQ(r->status, 409);
  EXPECT_EQ(parse(r)["code"], "support_unavailable");
  EXPECT_EQ(parse(get("/api/messages", alice.access_token)), json::array());
  // Even the right token gets 404 and not 401, because without a configured digest the support
  // side does not exist.
  EXPECT_EQ(client().get("/api/support-admin/threads", bearer(kAdminToken))->status, 404);
}

// Calls the reader directly, without a service. One file is rewritten for each case, so the path
// stays the same and only the contents decide.
TEST(SupportPublicKeyFile, OnlyAPublicKeyFileOfTheRightSizesIsTaken) {
  TempDir dir;
  const auto file = (dir.path() / "key.json").string();
  const json good = {{"classical_public_key", b64(32)}, {"pq_public_key", b64(1184)}};
  std::ofstream(file) << good.dump();
  EXPECT_EQ(read_support_public_key(file).pq_public_key, good["pq_public_key"]);
  // The cases are a key one byte short, a key that is no valid text, a private key beside two good
  // public ones, and an array in place of an object. The third is refused for the extra field
  // alone.
  const json bad[] = {
      with(good, {{"pq_public_key", b64(1183)}}),
      with(good, {{"classical_public_key", "x"}}),
      with(good, {{"classical_private_key", b64(32)}}),
      json::array(),
  };
  for (const json& j : bad) {
    std::ofstream(file, std::ios::trunc) << j.dump();
    EXPECT_THROW(read_support_public_key(file), std::runtime_error) << j.dump();
  }
  EXPECT_THROW(read_support_public_key((dir.path() / "missing.json").string()), std::runtime_error);
}

// Notifications come from events of the account; the store is shared with
// the running service, so events recorded here show in its answers.
class NotificationsTest : public ServiceTest {
 protected:
  // Writes an event as the service would, into whichever database this run uses: PostgreSQL when a
  // URL is set, otherwise the SQLite file in the data directory. The stores are opened for one
  // call and closed again. Passing the fixture's clock lets advance_s() decide the order of the
  // events.
  void record(const Account& a, const std::string& event, const std::string& category, const std::string& label) {
    const std::string user_id = stored_value("SELECT id FROM users WHERE username = ?", {a.username});
    if (!database.url().empty()) {
      PostgresStores stores(database.url(), 1);
      // The same support store is passed for both of the stores that Notifications takes.
      Notifications(stores.support, stores.support, clock).record(user_id, event, category, label);
      return;
    }
    SqliteSupportStore store(data.path() / "cobaltnest.db", 1);
    Notifications(store, store, clock).record(user_id, event, category, label);
  }
  // The query brings its own question mark, and an empty one asks for the defaults.
  json list(const Account& a, const std::string& query) {
    return parse(get("/api/notifications" + query, a.access_token));
  }
};

TEST_F(NotificationsTest, ListFlagsAndSummaryFollowTheUsersMarks) {
  Account alice = sign_up("alice");
  Account bob = sign_up("bob");
  record(alice, "share_created", "sharing", "Holiday plans");
  // One second between the two events makes the newest-first order below certain.
  clock.advance_s(1);
  record(alice, "password_changed", "security", "");
  EXPECT_EQ(parse(get("/api/notifications/summary", alice.access_token))["total"], 2);
  EXPECT_EQ(parse(get("/api/notifications/summary", bob.access_token))["total"], 0);

  json all = list(alice, "?state=all&limit=25");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["event_type"], "password_changed");  // newest first
  EXPECT_EQ(all[1]["object_label_safe"], "Holiday plans");
  EXPECT_EQ(all[1]["unread"], true);
  EXPECT_EQ(list(alice, "?limit=1").size(), 1u);
  // Index 1 is the older share_created event; all the marks below are set on it.
  const std::string first = all[1]["id"];

  const std::string base = "/api/notifications/" + first;
  EXPECT_EQ(patch(base + "/read", {{"value", true}}, alice.access_token)->status, 204);
  EXPECT_EQ(patch(base + "/saved", {{"value", true}}, alice.access_token)->status, 204);
  EXPECT_EQ(patch(base + "/done", {{"value", true}}, alice.access_token)->status, 204);
  // Of the two events only password_changed is left unread.
  EXPECT_EQ(list(alice, "?state=unread").size(), 1u);
  EXPECT_EQ(list(alice, "?state=saved")[0]["id"], first);
  // The marks do not replace each other: the entry is listed as done and is still saved.
  EXPECT_EQ(list(alice, "?state=done")[0]["saved"], true);
  EXPECT_EQ(patch(base + "/read", {{"value", false}}, alice.access_token)->status, 204);
  // Taking back the read mark brings the count from 1 to 2, although the entry is still done.
  EXPECT_EQ(list(alice, "?state=unread").size(), 2u);

  // Another user's notification, an unknown id or a missing value change nothing.
  EXPECT_EQ(patch(base + "/read", {{"value", true}}, bob.access_token)->status, 404);
  // The new id is well formed, so the 404 comes from looking it up and not from its shape.
  EXPECT_EQ(patch("/api/notifications/" + new_uuid() + "/read", {{"value", true}}, alice.access_token)->status, 404);
  EXPECT_EQ(patch(base + "/read", json::object(), alice.access_token)->status, 400);
  EXPECT_EQ(get("/api/notifications?state=old", alice.access_token)->status, 400);
  // A limit above the range is refused, not lowered to the largest allowed.
  EXPECT_EQ(get("/api/notifications?limit=101", alice.access_token)->status, 400);

  EXPECT_EQ(post("/api/notifications/mark-all-read", json::object(), alice.access_token)->status, 204);
  EXPECT_EQ(list(alice, "?state=unread"), json::array());
  EXPECT_EQ(parse(get("/api/notifications/summary", alice.access_token))["total"], 0);
}

TEST_F(NotificationsTest, SettingsStartFromDefaultsKeepChangesAndDecideWhatIsRecorded) {
  Account alice = sign_up("alice");
  json s = parse(get("/api/notifications/settings", alice.access_token));
  // Pins the number of settings, so adding or removing one has to be reflected here.
  EXPECT_EQ(s.size(), 14u);
  EXPECT_EQ(s["inbox_enabled"], true);
  EXPECT_EQ(s["email_enabled"], false);
  EXPECT_TRUE(s["quiet_hours_start"].is_null());

  // Sends the whole object back with two fields changed, which shows that a client may return what
  // it read. Further down a single field is sent alone, and that is accepted too.
  auto r = patch("/api/notifications/settings", with(s, {{"share_created", false}, {"quiet_hours_start", "22:30"}}),
                 alice.access_token);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(parse(r)["share_created"], false);
  EXPECT_EQ(parse(get("/api/notifications/settings", alice.access_token))["quiet_hours_start"], "22:30");

  // A wrong type, an hour past the end of the day and a name the service does not take.
  const json bad[] = {{{"inbox_enabled", "yes"}}, {{"quiet_hours_end", "25:00"}}, {{"marketing", true}}};
  for (const json& b : bad) EXPECT_EQ(patch("/api/notifications/settings", b, alice.access_token)->status, 400);
  EXPECT_EQ(parse(get("/api/notifications/settings", alice.access_token))["inbox_enabled"], true);

  // A switched-off event is not recorded; with the inbox off nothing is.
  record(alice, "share_created", "sharing", "Plans");
  record(alice, "share_revoked", "sharing", "Plans");
  // Two events were recorded but only share_revoked is listed, because share_created was switched
  // off by the patch above.
  EXPECT_EQ(list(alice, "").size(), 1u);
  ASSERT_EQ(patch("/api/notifications/settings", {{"inbox_enabled", false}}, alice.access_token)->status, 200);
  record(alice, "share_revoked", "sharing", "Plans");
  // The count stays at 1: the third event is dropped, while the entry recorded before the inbox
  // was switched off is still listed.
  EXPECT_EQ(list(alice, "").size(), 1u);
}

}  // namespace
}  // namespace cbn::svc::testing
