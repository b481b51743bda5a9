// Token lookups an event loop asks of PostgreSQL itself. Runs when
// CBN_TEST_DATABASE names a database; skipped otherwise.
#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <functional>
#include <map>

#include "http/loop_tokens.h"
#include "store/postgres/postgres_stores.h"
#include "store/postgres/token_channel.h"
#include "test_support.h"
#include "util/ids.h"

namespace cbn::svc::testing {
namespace {

using http::LoopTokens;

class LoopTokensTest : public ::testing::Test {
 protected:
  static constexpr std::int64_t kNow = 1'000'000'000;

  void SetUp() override {
    if (!TestDatabase::enabled()) GTEST_SKIP() << "CBN_TEST_DATABASE is not set";
    database = std::make_unique<TestDatabase>();
    stores = std::make_unique<PostgresStores>(database->url(), 4);
    // Named, so that the test finds its channel's session among those of
    // tests running beside it.
    channel_name = "loop_tokens_" + random_hex(6);
    tokens = std::make_unique<LoopTokens>(
        loop.get_executor(),
        [this] {
          return std::make_unique<pg::AsyncTokenChannel>(database->url() + "&application_name=" + channel_name);
        },
        std::chrono::milliseconds(0));
  }
  void TearDown() override { tokens.reset(); }

  std::string add_user(const std::string& name) {
    UserRecord u;
    u.id = new_uuid();
    u.username = name;
    u.auth_hash = "x";
    u.keys.argon2_salt = "salt";
    EXPECT_TRUE(stores->meta.create_user(u));
    return u.id;
  }

  // Asks from the loop; the outcome lands in *into.
  void find(const std::string& hash, TokenKind kind, std::optional<LoopTokens::Outcome>* into) {
    boost::asio::post(loop, [this, hash, kind, into] {
      tokens->find({hash, kind, kNow}, [into](LoopTokens::Outcome o) { *into = std::move(o); });
    });
  }
  // Runs the loop until the condition holds.
  bool run_until(const std::function<bool()>& done) {
    for (int i = 0; i < 60000 && !done(); ++i) {
      if (loop.stopped()) loop.restart();  // it stops whenever it runs out of work
      loop.run_one_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  // The channel's statements that wait for a lock.
  std::int64_t waiting_on_locks() {
    return pg::Connection(database->url())
        .query(
            "SELECT COUNT(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
            "WHERE NOT l.granted AND a.application_name = $1",
            {channel_name})
        .integer(0, 0);
  }

  boost::asio::io_context loop;
  std::string channel_name;
  std::unique_ptr<TestDatabase> database;
  std::unique_ptr<PostgresStores> stores;
  std::unique_ptr<LoopTokens> tokens;
};

TEST_F(LoopTokensTest, LookupsMadeInOneTurnGoInOneStatementEachWithItsOwnAnswer) {
  const std::map<std::string, std::string> users = {{"alice", add_user("alice")}, {"bob", add_user("bob")}};
  const std::string gone = add_user("gone");
  stores->meta.insert_tokens({{"a-access", users.at("alice"), TokenKind::access, kNow + 1},
                              {"a-refresh", users.at("alice"), TokenKind::refresh, kNow + 1},
                              {"b-access", users.at("bob"), TokenKind::access, kNow + 1},
                              {"b-expired", users.at("bob"), TokenKind::access, kNow},
                              {"b-\"quoted\\", users.at("bob"), TokenKind::access, kNow + 1},
                              {"gone-access", gone, TokenKind::access, kNow + 1}});
  ASSERT_TRUE(stores->meta.delete_user(gone));
  const struct {
    std::string token;
    TokenKind kind;
    std::string user;  // empty: refused
  } cases[] = {
      {"a-access", TokenKind::access, "alice"},   {"a-access", TokenKind::access, "alice"},
      {"a-refresh", TokenKind::refresh, "alice"}, {"a-refresh", TokenKind::access, ""},
      {"a-access", TokenKind::refresh, ""},       {"b-access", TokenKind::access, "bob"},
      {"b-expired", TokenKind::access, ""},       {"b-\"quoted\\", TokenKind::access, "bob"},
      {"gone-access", TokenKind::access, ""},     {"unknown", TokenKind::access, ""},
  };
  std::vector<std::optional<LoopTokens::Outcome>> got(std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) find(cases[i].token, cases[i].kind, &got[i]);
  ASSERT_TRUE(
      run_until([&] { return std::all_of(got.begin(), got.end(), [](const auto& g) { return g.has_value(); }); }));
  EXPECT_EQ(tokens->statements(), 1u) << "the lookups made while the channel connected went in one statement";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].token);
    ASSERT_TRUE(got[i]->asked);
    if (cases[i].user.empty()) {
      EXPECT_FALSE(got[i]->principal);
      continue;
    }
    ASSERT_TRUE(got[i]->principal);
    EXPECT_EQ(got[i]->principal->user_id, users.at(cases[i].user));
    EXPECT_EQ(got[i]->principal->username, cases[i].user);
  }
}

// A lock on users holds the first statement in the database. What is asked
// meanwhile goes in the next one, which starts after the revocation made
// meanwhile was answered, so it must not take the first one's answer.
TEST_F(LoopTokensTest, LookupsDuringARoundTripGoInTheNextStatementAndSeeARevocationMadeMeanwhile) {
  const std::string alice = add_user("alice");
  std::vector<std::string> hashes;
  for (int i = 0; i < 5; ++i) {
    hashes.push_back("t" + std::to_string(i));
    stores->meta.insert_tokens({{hashes.back(), alice, TokenKind::access, kNow + 1}});
  }
  // The channel is connected first (making its statement reads users too).
  std::optional<LoopTokens::Outcome> warm;
  find("t1", TokenKind::access, &warm);
  ASSERT_TRUE(run_until([&] { return warm.has_value(); }));
  pg::Connection holder(database->url());
  holder.exec("BEGIN; LOCK TABLE users IN ACCESS EXCLUSIVE MODE");
  std::optional<LoopTokens::Outcome> first;
  find("t0", TokenKind::access, &first);
  ASSERT_TRUE(run_until([&] { return tokens->statements() == 2 && waiting_on_locks() == 1; }));
  stores->meta.delete_token("t0", TokenKind::access);
  std::vector<std::optional<LoopTokens::Outcome>> later(hashes.size());
  for (std::size_t i = 0; i < hashes.size(); ++i) find(hashes[i], TokenKind::access, &later[i]);
  // Each of them is waiting, none sent.
  ASSERT_TRUE(run_until([&] { return loop.poll() == 0; }));
  EXPECT_EQ(tokens->statements(), 2u);
  holder.exec("COMMIT");
  ASSERT_TRUE(run_until(
      [&] { return first && std::all_of(later.begin(), later.end(), [](const auto& g) { return g.has_value(); }); }));
  EXPECT_EQ(tokens->statements(), 3u);
  EXPECT_TRUE(first->asked);
  EXPECT_TRUE(later[0]->asked);
  EXPECT_FALSE(later[0]->principal) << "asked after the revocation";
  for (std::size_t i = 1; i < hashes.size(); ++i) {
    ASSERT_TRUE(later[i]->asked && later[i]->principal) << i;
    EXPECT_EQ(later[i]->principal->user_id, alice);
  }
}

// A channel whose connection the database ended answers "not asked" (the
// caller then asks on its usual road); the next lookup opens a new one. A
// database that cannot be reached is never asked on the loop.
TEST_F(LoopTokensTest, ALostConnectionSendsLookupsTheUsualRoadAndTheNextChannelServes) {
  const std::string alice = add_user("alice");
  stores->meta.insert_tokens({{"a", alice, TokenKind::access, kNow + 1}});
  std::optional<LoopTokens::Outcome> got;
  find("a", TokenKind::access, &got);
  ASSERT_TRUE(run_until([&] { return got.has_value(); }));
  ASSERT_TRUE(got->asked && got->principal);

  pg::Connection admin(database->url());
  ASSERT_EQ(admin
                .query("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = $1",
                       {channel_name})
                .integer(0, 0),
            1);
  got.reset();
  find("a", TokenKind::access, &got);
  ASSERT_TRUE(run_until([&] { return got.has_value(); }));
  EXPECT_FALSE(got->asked);

  got.reset();
  find("a", TokenKind::access, &got);
  ASSERT_TRUE(run_until([&] { return got.has_value(); }));
  ASSERT_TRUE(got->asked && got->principal);
  EXPECT_EQ(got->principal->user_id, alice);

  LoopTokens unreachable(loop.get_executor(),
                         [] { return std::make_unique<pg::AsyncTokenChannel>("postgresql://127.0.0.1:1/none"); });
  got.reset();
  boost::asio::post(loop, [&] {
    unreachable.find({"a", TokenKind::access, kNow}, [&](LoopTokens::Outcome o) { got = o; });
  });
  ASSERT_TRUE(run_until([&] { return got.has_value(); }));
  EXPECT_FALSE(got->asked);
}

}  // namespace
}  // namespace cbn::svc::testing
