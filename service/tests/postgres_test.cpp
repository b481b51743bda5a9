// The PostgreSQL store under concurrency, and several service instances over
// one database. Runs when CBN_TEST_DATABASE names a database (the ctest
// entry service.postgres starts a throw-away one); skipped otherwise.
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "domain/login_limiter.h"
#include "http/loop_tokens.h"
#include "http/server.h"
#include "store/commit_outcome.h"
#include "store/postgres/postgres_stores.h"
#include "store/postgres/token_channel.h"
#include "store/postgres/token_lookups.h"
#include "test_support.h"
#include "util/ids.h"

namespace cbn::svc::testing {
namespace {

class PostgresStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestDatabase::enabled()) GTEST_SKIP() << "CBN_TEST_DATABASE is not set";
    database = std::make_unique<TestDatabase>();
    stores = std::make_unique<PostgresStores>(database->url(), 16);
  }

  std::string add_user(const std::string& name) {
    UserRecord u;
    u.id = new_uuid();
    u.username = name;
    u.auth_hash = "x";
    u.keys.argon2_salt = "salt";
    EXPECT_TRUE(stores->meta.create_user(u));
    return u.id;
  }

  std::string add_vault(const std::string& owner, std::uint32_t max_versions) {
    VaultRecord v;
    v.id = new_uuid();
    v.owner_id = owner;
    v.title_encrypted = "title";
    v.envelope = {"c", "pq", "dek"};
    v.max_versions = max_versions;
    stores->meta.create_vault(v);
    return v.id;
  }

  std::unique_ptr<TestDatabase> database;
  std::unique_ptr<PostgresStores> stores;
};

TEST_F(PostgresStoreTest, ConcurrentSavesNumberEveryVersionOnceAndPruneToTheLimit) {
  const std::string owner = add_user("alice");
  const std::string vault = add_vault(owner, 5);
  std::mutex mutex;
  std::set<std::int64_t> numbers;
  std::set<std::string> pruned;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        NewVersion nv{new_uuid(), "", 1, "s", t * 100 + i};
        nv.object_key = "k/" + nv.id;
        auto added = stores->meta.add_version(owner, vault, nv);
        ASSERT_TRUE(added);
        std::lock_guard lock(mutex);
        EXPECT_TRUE(numbers.insert(added->version_number).second) << added->version_number;
        for (const auto& k : added->pruned_object_keys) EXPECT_TRUE(pruned.insert(k).second) << k;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(numbers.size(), 80u);
  EXPECT_EQ(*numbers.rbegin(), 80);
  EXPECT_EQ(pruned.size(), 75u);
  auto versions = stores->meta.list_versions(owner, vault);
  ASSERT_EQ(versions->size(), 5u);
  EXPECT_EQ((*versions)[0].version_number, 80);
  EXPECT_TRUE((*versions)[0].is_latest);
  EXPECT_EQ(stores->meta.get_vault(owner, vault)->total_version_count, 80);
  // No version still listed had its object handed out for removal.
  for (const auto& v : *versions) EXPECT_EQ(pruned.count(v.object_key), 0u) << v.object_key;
}

TEST_F(PostgresStoreTest, ASaveKeepsTheNewestVersionsAroundOnesDeletedBetween) {
  const std::string owner = add_user("alice");
  const std::string vault = add_vault(owner, 3);
  std::map<std::int64_t, std::string> keys;  // number -> object key
  const auto save = [&] {
    NewVersion nv{new_uuid(), "", 1, "s", 1};
    nv.object_key = "k/" + nv.id;
    auto added = stores->meta.add_version(owner, vault, nv);
    EXPECT_TRUE(added);
    keys[added->version_number] = nv.object_key;
    std::set<std::int64_t> pruned;
    for (const auto& k : added->pruned_object_keys) {
      for (const auto& [n, key] : keys)
        if (key == k) pruned.insert(n);
    }
    return pruned;
  };
  const auto listed = [&] {
    std::vector<std::int64_t> out;
    const auto versions = stores->meta.list_versions(owner, vault);
    for (const auto& v : *versions) out.push_back(v.version_number);
    return out;
  };
  for (int i = 0; i < 5; ++i) save();
  EXPECT_EQ(listed(), (std::vector<std::int64_t>{5, 4, 3}));
  // Version 4 deleted: the next save keeps both older ones, the one after
  // prunes only the oldest.
  std::string key;
  const auto versions = *stores->meta.list_versions(owner, vault);
  ASSERT_EQ(stores->meta.delete_version(owner, vault, versions[1].id, &key), DeleteVersionResult::deleted);
  EXPECT_EQ(save(), std::set<std::int64_t>{});
  EXPECT_EQ(listed(), (std::vector<std::int64_t>{6, 5, 3}));
  EXPECT_EQ(save(), std::set<std::int64_t>{3});
  EXPECT_EQ(listed(), (std::vector<std::int64_t>{7, 6, 5}));
  // A limit of one keeps only the new version.
  VaultMetaUpdate one;
  one.max_versions = 1;
  ASSERT_TRUE(stores->meta.update_vault_meta(owner, vault, one, 1));
  EXPECT_EQ(save(), std::set<std::int64_t>{7});
  EXPECT_EQ(listed(), (std::vector<std::int64_t>{8}));
}

TEST_F(PostgresStoreTest, ALimitLoweredDuringSavesHolds) {
  const std::string owner = add_user("alice");
  const std::string vault = add_vault(owner, 50);
  std::atomic<int> saved{0};
  std::atomic<bool> done{false};
  std::thread saver([&] {
    for (int i = 0; i < 40; ++i) {
      NewVersion nv{new_uuid(), "", 1, "s", i};
      nv.object_key = "k/" + nv.id;
      ASSERT_TRUE(stores->meta.add_version(owner, vault, nv));
      ++saved;
    }
    done = true;
  });
  // One limit change per save, racing the next save: a changer that never
  // paused could starve the saver past its retries on a busy machine, which
  // is not the interleaving this checks.
  std::uint32_t limit = 20;
  int seen = -1;
  while (!done) {
    const int now = saved.load();
    if (now == seen) {
      std::this_thread::yield();
      continue;
    }
    seen = now;
    VaultMetaUpdate u;
    u.max_versions = limit;
    ASSERT_TRUE(stores->meta.update_vault_meta(owner, vault, u, 1));
    limit = limit == 20 ? 3 : 20;
  }
  saver.join();
  const auto max = stores->meta.get_vault(owner, vault)->max_versions;
  EXPECT_LE(stores->meta.list_versions(owner, vault)->size(), max);
}

TEST_F(PostgresStoreTest, InstancesStartingAtOnceMigrateOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      PostgresStores other(database->url(), 2);
      ++ok;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(ok.load(), 4);
  // The server secret is the same for every instance.
  PostgresStores a(database->url(), 1), b(database->url(), 1);
  EXPECT_EQ(a.shared.shared_setting("server-secret", "one"), b.shared.shared_setting("server-secret", "two"));
}

TEST_F(PostgresStoreTest, UserNamesAreUniqueWithoutRegardToCase) {
  add_user("Alice");
  UserRecord u;
  u.id = new_uuid();
  u.username = "aLICE";
  u.keys.argon2_salt = "s";
  EXPECT_FALSE(stores->meta.create_user(u));
  ASSERT_TRUE(stores->meta.find_user_by_name("ALICE"));
  EXPECT_EQ(stores->meta.find_user_by_name("ALICE")->username, "Alice");
}

TEST_F(PostgresStoreTest, LimitersOfTwoInstancesCountTogether) {
  PostgresStores other(database->url(), 2);
  LoginLimiter a({3, 2, 60}, &stores->shared), b({3, 2, 60}, &other.shared);
  EXPECT_EQ(a.begin_attempt("bob", "10.0.0.1", 1000), 0);
  EXPECT_EQ(b.begin_attempt("bob", "10.0.0.2", 1001), 0);
  EXPECT_EQ(a.begin_attempt("bob", "10.0.0.3", 1002), 0);
  EXPECT_EQ(b.begin_attempt("bob", "10.0.0.9", 1003), 57);  // the first attempt leaves the window at 1060
  EXPECT_EQ(b.begin_attempt("bob", "10.0.0.9", 1060), 0);
  b.succeeded("bob", "10.0.0.9", 1060);
  EXPECT_EQ(a.begin_attempt("bob", "10.0.0.1", 1061), 0);

  // A good attempt no longer counts against its address; a bad one does.
  EXPECT_EQ(a.begin_attempt("carol", "10.0.1.1", 2000), 0);
  EXPECT_EQ(b.begin_attempt("dave", "10.0.1.1", 2000), 0);
  b.succeeded("dave", "10.0.1.1", 2000);
  EXPECT_EQ(a.begin_attempt("erin", "10.0.1.1", 2001), 0);
  EXPECT_EQ(b.begin_attempt("frank", "10.0.1.1", 2002), 58);
}

// Waits (within a bound for a broken build) until done() holds.
template <typename Done>
bool eventually(Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

// Tokens of every kind a lookup must tell apart, and what each asks for:
// the user named, or empty for a refusal.
struct TokenCase {
  std::string token;
  TokenKind kind;
  std::string user;
};
const TokenCase kTokenCases[] = {
    {"a-access", TokenKind::access, "alice"},   {"a-access", TokenKind::access, "alice"},
    {"a-refresh", TokenKind::refresh, "alice"}, {"a-refresh", TokenKind::access, ""},
    {"a-access", TokenKind::refresh, ""},       {"b-access", TokenKind::access, "bob"},
    {"b-expired", TokenKind::access, ""},       {"b-\"quoted\\", TokenKind::access, "bob"},
    {"gone-access", TokenKind::access, ""},     {"unknown", TokenKind::access, ""},
};
constexpr std::int64_t kTokenNow = 1'000'000'000;

// Stores the tokens the cases ask for (one of a user deleted since); answers
// the users by name.
std::map<std::string, std::string> add_token_cases(PostgresStores& stores,
                                                   const std::function<std::string(const std::string&)>& add_user) {
  const std::map<std::string, std::string> users = {{"alice", add_user("alice")}, {"bob", add_user("bob")}};
  const std::string gone = add_user("gone");
  const std::int64_t now = kTokenNow;
  stores.meta.insert_tokens({{"a-access", users.at("alice"), TokenKind::access, now + 1},
                             {"a-refresh", users.at("alice"), TokenKind::refresh, now + 1},
                             {"b-access", users.at("bob"), TokenKind::access, now + 1},
                             {"b-expired", users.at("bob"), TokenKind::access, now},
                             {"b-\"quoted\\", users.at("bob"), TokenKind::access, now + 1},
                             {"gone-access", gone, TokenKind::access, now + 1}});
  EXPECT_TRUE(stores.meta.delete_user(gone));
  return users;
}

// Token lookups sent together. A lock on users holds the first batch in the
// database, so every lookup made meanwhile waits for the next statement.
class TokenLookupsTest : public PostgresStoreTest {
 protected:
  static constexpr std::int64_t kNow = kTokenNow;

  void SetUp() override {
    PostgresStoreTest::SetUp();
    if (IsSkipped()) return;
    // On the lookups' own connections, which keep one plan, as the service runs them.
    lookups = std::make_unique<pg::TokenLookups>(stores->lookups, 1, 64);
  }

  // Starts a lookup that reaches the database and waits there.
  void hold_first_batch(const std::string& token_hash) {
    holder = std::make_unique<pg::Connection>(database->url());
    holder->exec("BEGIN; LOCK TABLE users IN ACCESS EXCLUSIVE MODE");
    threads.emplace_back([this, token_hash] { first = find(token_hash, TokenKind::access); });
    ASSERT_TRUE(eventually([&] { return lookups->statements() == 1; }));
  }
  void release_and_join() {
    holder->exec("COMMIT");
    for (auto& t : threads) t.join();
    threads.clear();
  }
  std::optional<Principal> find(const std::string& token_hash, TokenKind kind) {
    try {
      return lookups->find(token_hash, kind, kNow);
    } catch (const std::exception& e) {
      ADD_FAILURE() << token_hash << ": " << e.what();
      return std::nullopt;
    }
  }

  std::unique_ptr<pg::TokenLookups> lookups;
  std::unique_ptr<pg::Connection> holder;
  std::vector<std::thread> threads;
  std::optional<Principal> first;
};

TEST_F(TokenLookupsTest, LookupsSentTogetherAnswerEachItsOwnPrincipal) {
  const auto users = add_token_cases(*stores, [this](const std::string& n) { return add_user(n); });
  const auto& cases = kTokenCases;
  hold_first_batch("b-access");
  std::vector<std::optional<Principal>> got(std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    threads.emplace_back([&, i] { got[i] = find(cases[i].token, cases[i].kind); });
  }
  ASSERT_TRUE(eventually([&] { return lookups->waiting() == std::size(cases); }));
  release_and_join();
  EXPECT_EQ(lookups->statements(), 2u) << "the waiting lookups went in one statement";
  ASSERT_TRUE(first);
  EXPECT_EQ(first->user_id, users.at("bob"));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].token);
    if (cases[i].user.empty()) {
      EXPECT_FALSE(got[i]);
      continue;
    }
    ASSERT_TRUE(got[i]);
    EXPECT_EQ(got[i]->user_id, users.at(cases[i].user));
    EXPECT_EQ(got[i]->username, cases[i].user);
  }
}

// More lookups wait than one statement takes: each later batch is sent as
// the one before is answered, and every lookup gets its own answer.
TEST_F(TokenLookupsTest, LookupsBeyondABatchGoInTheNextOnes) {
  lookups = std::make_unique<pg::TokenLookups>(stores->lookups, 1, 4);
  std::vector<std::string> users;
  for (int i = 0; i < 10; ++i) {
    users.push_back(add_user("user" + std::to_string(i)));
    stores->meta.insert_tokens({{"t" + std::to_string(i), users.back(), TokenKind::access, kNow + 1}});
  }
  hold_first_batch("t0");
  std::vector<std::optional<Principal>> got(users.size());
  for (std::size_t i = 0; i < users.size(); ++i) {
    threads.emplace_back([&, i] { got[i] = find("t" + std::to_string(i), TokenKind::access); });
  }
  ASSERT_TRUE(eventually([&] { return lookups->waiting() == users.size(); }));
  release_and_join();
  EXPECT_EQ(lookups->statements(), 4u) << "the first, then batches of 4, 4 and 2";
  for (std::size_t i = 0; i < users.size(); ++i) {
    ASSERT_TRUE(got[i]) << i;
    EXPECT_EQ(got[i]->user_id, users[i]);
  }
}

// The batch on its way was sent before the token was revoked; a lookup made
// after the revocation answered must not take its answer.
TEST_F(TokenLookupsTest, ALookupAfterARevocationIsRefusedWhileAnEarlierBatchIsOnItsWay) {
  const std::string alice = add_user("alice");
  stores->meta.insert_tokens({{"a-access", alice, TokenKind::access, kNow + 1}});
  ASSERT_TRUE(find("a-access", TokenKind::access));
  hold_first_batch("a-access");
  stores->meta.delete_token("a-access", TokenKind::access);
  std::optional<Principal> late;
  threads.emplace_back([&] { late = find("a-access", TokenKind::access); });
  ASSERT_TRUE(eventually([&] { return lookups->waiting() == 1; }));
  release_and_join();
  EXPECT_FALSE(late);
  EXPECT_EQ(lookups->statements(), 3u);
}

// Token lookups an event loop asks of PostgreSQL itself.
using http::LoopTokens;

class LoopTokensTest : public PostgresStoreTest {
 protected:
  static constexpr std::int64_t kNow = kTokenNow;

  void SetUp() override {
    PostgresStoreTest::SetUp();
    if (IsSkipped()) return;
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
  std::unique_ptr<LoopTokens> tokens;
};

TEST_F(LoopTokensTest, LookupsMadeInOneTurnGoInOneStatementEachWithItsOwnAnswer) {
  const auto users = add_token_cases(*stores, [this](const std::string& n) { return add_user(n); });
  const auto& cases = kTokenCases;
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

// Statements sent with their BEGIN and COMMIT: a refusal of any, or of the
// COMMIT, commits nothing, is told apart from a lost connection, and leaves
// the connection fit for the next call.
TEST_F(PostgresStoreTest, AOneRoundTripTransactionThatIsRefusedCommitsNothing) {
  pg::Connection c(database->url());
  c.exec("CREATE TABLE now_checked (id BIGINT PRIMARY KEY)");
  c.exec("CREATE TABLE checked_at_commit (id BIGINT, UNIQUE (id) DEFERRABLE INITIALLY DEFERRED)");
  const std::vector<pg::Param> one{std::int64_t{1}}, two{std::int64_t{2}};
  for (const std::string table : {"now_checked", "checked_at_commit"}) {
    SCOPED_TRACE(table);
    const std::string insert = "INSERT INTO " + table + " VALUES ($1) RETURNING id";
    EXPECT_EQ(c.transaction("BEGIN", {{insert, one}}).integer(0, 0), 1);
    try {
      c.transaction("BEGIN ISOLATION LEVEL SERIALIZABLE", {{insert, two}, {insert, one}});
      ADD_FAILURE() << "a duplicate was accepted";
    } catch (const CommitOutcomeUnknown& e) {
      ADD_FAILURE() << "a refusal was taken for a lost connection: " << e.what();
    } catch (const pg::Error& e) {
      EXPECT_EQ(e.sqlstate(), "23505") << e.what();
    }
    c.rollback_quietly();
    EXPECT_TRUE(c.healthy());
    EXPECT_EQ(c.query("SELECT count(*) FROM " + table).integer(0, 0), 1);
    EXPECT_EQ(c.transaction("BEGIN", {{insert, two}}).integer(0, 0), 2);
  }
}

// Two instances over one database and one data folder, as behind a load
// balancer: whichever answers, the state is the same.
class TwoInstancesTest : public ServiceTest {
 protected:
  void SetUp() override {
    if (!TestDatabase::enabled()) GTEST_SKIP() << "CBN_TEST_DATABASE is not set";
    ServiceTest::SetUp();
    ServiceTuning t;
    t.clock = &clock;
    t.hash_iterations = 1000;
    t.login_limits = {5, 12, 15 * 60};
    Settings s = settings();
    s.database_url = database.url();
    second = std::make_unique<RunningService>(data.path(), s, t);
  }
  void TearDown() override { second.reset(); }

  HttpClient client_b() const {
    HttpClient c("127.0.0.1", second->port());
    c.set_read_timeout(10);
    return c;
  }
  json list_on_b(const Account& a) {
    auto r = client_b().get("/api/mindmaps", bearer(a.access_token));
    EXPECT_TRUE(r && r->status == 200);
    return parse(r);
  }

  std::unique_ptr<RunningService> second;
};

TEST_F(TwoInstancesTest, SessionsListsAndLimitsAreTheSameOnEither) {
  Account alice = sign_up("alice");  // on the first instance
  EXPECT_EQ(list_on_b(alice).size(), 0u);
  const std::string vault = create_vault(alice);
  // The second instance had the empty list cached; it must not answer it.
  auto listed = list_on_b(alice);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], vault);
  ASSERT_EQ(del("/api/mindmaps/" + vault, alice.access_token)->status, 204);
  EXPECT_EQ(list_on_b(alice).size(), 0u);

  // A made-up salt for an unknown name is the same whichever instance answers.
  auto salt_a = client().get("/api/auth/salt?username=nobody");
  auto salt_b = client_b().get("/api/auth/salt?username=nobody");
  ASSERT_TRUE(salt_a && salt_b);
  EXPECT_EQ(salt_a->body, salt_b->body);

  // Failures on the first instance count on the second.
  const json wrong = {{"username", "alice"}, {"auth_token", random_hex(32)}};
  for (int i = 0; i < 5; ++i) ASSERT_EQ(post("/api/auth/login", wrong)->status, 401);
  auto limited = client_b().post(
      "/api/auth/login", json{{"username", "alice"}, {"auth_token", alice.auth_token}}.dump(), "application/json");
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->status, 429);

  // A refresh token made on one instance renews on the other.
  auto renewed =
      client_b().post("/api/auth/refresh", json{{"refresh_token", alice.refresh_token}}.dump(), "application/json");
  ASSERT_TRUE(renewed);
  EXPECT_EQ(renewed->status, 200) << renewed->body;
}

// Each instance asks the database for every token, so an instance that
// just answered for a session refuses it once the other has ended it.
TEST_F(TwoInstancesTest, ASessionEndedOnOneInstanceIsRefusedOnTheOther) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  ASSERT_EQ(list_on_b(alice).size(), 1u);
  // The list is encoded now: the second instance answers it on its loop.
  ASSERT_EQ(list_on_b(alice).size(), 1u);
  ASSERT_EQ(
      post("/api/auth/logout", {{"refresh_token", alice.refresh_token}, {"access_token", alice.access_token}})->status,
      204);
  auto listed = client_b().get("/api/mindmaps", bearer(alice.access_token));
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->status, 401);
  auto saved = client_b().post(("/api/mindmaps/" + vault + "/upload").c_str(), bearer(alice.access_token), "bytes",
                               "application/octet-stream");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 401);
}

TEST_F(TwoInstancesTest, FeedbackLimitsCountMessagesOfBothInstances) {
  const std::string form = "/api/public/marketing/feedback";
  for (int i = 0; i < 10; ++i) {
    auto r = (i % 2 ? client_b() : client())
                 .post(form, json{{"message", "m" + std::to_string(i)}}.dump(), "application/json");
    ASSERT_TRUE(r && r->status == 204) << i;
  }
  for (const int port : {service->port(), second->port()}) {
    auto held = HttpClient("127.0.0.1", port).post(form, json{{"message", "one more"}}.dump(), "application/json");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->status, 429);
  }
}

TEST_F(TwoInstancesTest, SavesThroughBothInstancesKeepEveryVersion) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> saved;  // version id, bytes
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        const std::string bytes = random_hex(64 + t * 10 + i);
        HttpClient c("127.0.0.1", t % 2 == 0 ? service->port() : second->port());
        auto r = c.post(("/api/mindmaps/" + vault + "/upload").c_str(), bearer(alice.access_token), bytes,
                        "application/octet-stream");
        ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
        std::lock_guard lock(mutex);
        saved.emplace_back(parse(r)["version_id"].get<std::string>(), bytes);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& [id, bytes] : saved) {
    auto r = client_b().get(("/api/mindmaps/" + vault + "/blob?version_id=" + id).c_str(), bearer(alice.access_token));
    ASSERT_TRUE(r && r->status == 200) << id;
    EXPECT_EQ(r->body, bytes);
  }
  auto versions = parse(get("/api/mindmaps/" + vault + "/versions", alice.access_token));
  EXPECT_EQ(versions.size(), 20u);
}

// One service on PostgreSQL.
class PostgresServiceTest : public ServiceTest {
 protected:
  void SetUp() override {
    if (!TestDatabase::enabled()) GTEST_SKIP() << "CBN_TEST_DATABASE is not set";
    ServiceTest::SetUp();
  }
  // Each waiting read holds a statement of its own in the database, where
  // the test can count them (lookups would otherwise wait in a batch).
  void tune(ServiceTuning& t) const override { t.token_batches_in_flight = 64; }
};

// A read on PostgreSQL waits for the database's answer; it must wait on a
// worker, so that the loops go on answering their other connections.
TEST_F(PostgresServiceTest, ReadsWaitingOnTheDatabaseLeaveTheLoopsFree) {
  Account alice = sign_up("alice");
  Settings s = settings();
  s.threads = 8;  // as RunningService runs it
  s.database_url = database.url();
  const std::size_t loops = http::loop_threads(s);
  ASSERT_LE(loops, http::worker_threads(s));

  // Every token lookup now waits for this lock.
  pg::Connection holder(database.url());
  holder.exec("BEGIN; LOCK TABLE tokens IN ACCESS EXCLUSIVE MODE");
  std::atomic<int> listed{0};
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < loops; ++i) {
    readers.emplace_back([&] {
      HttpClient c("127.0.0.1", service->port());
      c.set_read_timeout(120);
      auto r = c.get("/api/mindmaps", bearer(alice.access_token));
      if (r && r->status == 200) ++listed;
    });
  }
  // One reader per loop (connections are dealt out in turn), all waiting.
  pg::Connection watcher(database.url());
  std::int64_t waiting = 0;
  for (int i = 0; i < 12000 && waiting < static_cast<std::int64_t>(loops); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    waiting = watcher.query("SELECT COUNT(*) FROM pg_locks WHERE NOT granted AND relation = 'tokens'::regclass")
                  .integer(0, 0);
  }
  EXPECT_EQ(waiting, static_cast<std::int64_t>(loops));

  // A request the loop answers itself gets its answer meanwhile.
  auto refused = client().post("/api/no-such-route", "{}", "application/json");
  EXPECT_TRUE(refused && refused->status == 404);

  holder.exec("COMMIT");
  for (auto& t : readers) t.join();
  EXPECT_EQ(listed.load(), static_cast<int>(loops));
}

// Passes TCP connections through to the database until closed; closing
// cuts every connection it carries and refuses new ones, as a database
// that went away would.
class TcpRelay {
 public:
  TcpRelay(std::string target_host, int target_port) : host_(std::move(target_host)), target_(target_port) {}
  ~TcpRelay() { close(); }
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  // Listens on the port (0: a free one); answers the port.
  int open(int port = 0) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 64) != 0) {
      throw std::runtime_error("the relay cannot listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
    return port_;
  }
  void close() {
    if (listener_ < 0) return;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    listener_ = -1;
    std::vector<std::thread> pumps;
    {
      std::lock_guard lock(mutex_);
      for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
      pumps.swap(pumps_);
    }
    for (auto& t : pumps) t.join();
    std::lock_guard lock(mutex_);
    for (int fd : open_fds_) ::close(fd);
    open_fds_.clear();
  }
  int port() const { return port_; }

 private:
  void accept_loop() {
    for (;;) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(static_cast<std::uint16_t>(target_));
      ::inet_pton(AF_INET, host_.c_str(), &addr.sin_addr);
      if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(server);
        ::close(client);
        continue;
      }
      std::lock_guard lock(mutex_);
      open_fds_.push_back(client);
      open_fds_.push_back(server);
      pumps_.emplace_back([client, server] { pump(client, server); });
      pumps_.emplace_back([client, server] { pump(server, client); });
    }
  }
  static void pump(int from, int to) {
    char buf[16384];
    for (;;) {
      const ssize_t n = ::recv(from, buf, sizeof buf, 0);
      if (n <= 0 || ::send(to, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
    }
    ::shutdown(from, SHUT_RDWR);
    ::shutdown(to, SHUT_RDWR);
  }

  std::string host_;
  int target_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<int> open_fds_;
  std::vector<std::thread> pumps_;
};

// The service reaches its database through a relay the test can cut.
class UnreachableDatabaseTest : public ServiceTest {
 protected:
  void SetUp() override {
    if (!TestDatabase::enabled()) GTEST_SKIP() << "CBN_TEST_DATABASE is not set";
    static const std::regex kHostPort("@([0-9.]+|localhost):([0-9]+)/");
    std::smatch m;
    const std::string url = database.url();
    ASSERT_TRUE(std::regex_search(url, m, kHostPort)) << "the test database is not at host:port";
    relay = std::make_unique<TcpRelay>(m[1] == "localhost" ? "127.0.0.1" : m[1].str(), std::stoi(m[2]));
    relay_url = m.prefix().str() + "@127.0.0.1:" + std::to_string(relay->open()) + "/" + m.suffix().str();
    ServiceTest::SetUp();
  }
  void TearDown() override { service.reset(); }
  Settings settings() const override {
    Settings s = ServiceTest::settings();
    s.database_url = relay_url;
    return s;
  }
  std::unique_ptr<TcpRelay> relay;
  std::string relay_url;
};

TEST_F(UnreachableDatabaseTest, AnswersUnavailableWithRetryAfterAndRecoversByItself) {
  Account alice = sign_up("alice");
  const std::string vault = create_vault(alice);
  const int port = relay->port();
  relay->close();
  const std::vector<std::function<Result()>> calls = {
      [&] { return get("/api/mindmaps", alice.access_token); },
      [&] { return post("/api/mindmaps", vault_body(), alice.access_token); },
      [&] {
        return post("/api/auth/login", {{"username", "alice"}, {"auth_token", alice.auth_token}});
      },
      [&] {
        Account newcomer;
        newcomer.username = "newcomer";
        return post("/api/auth/register", register_body(newcomer));
      },
  };
  for (const auto& call : calls) {
    auto r = call();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503) << r->body;
    EXPECT_EQ(parse(r)["code"], "unavailable");
    ASSERT_TRUE(r->has_header("Retry-After"));
    EXPECT_GT(std::stoi(r->header("Retry-After")), 0);
  }
  relay->open(port);
  // Connections the pool held went with the relay; each is dropped as it
  // fails, and new ones reach the database again.
  int status = 0;
  for (int attempt = 0; attempt < 500 && status != 200; ++attempt) {
    auto r = get("/api/mindmaps", alice.access_token);
    ASSERT_TRUE(r);
    status = r->status;
    ASSERT_TRUE(status == 200 || status == 503) << r->body;
  }
  ASSERT_EQ(status, 200);
  auto listed = parse(get("/api/mindmaps", alice.access_token));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], vault);
}

}  // namespace
}  // namespace cbn::svc::testing
