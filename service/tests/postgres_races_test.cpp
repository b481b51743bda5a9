// One-time and all-or-nothing rows of the PostgreSQL store when two
// instances race for them: each instance here is a store with its own
// connections, and every racer starts at the same latch. Runs when
// CBN_TEST_DATABASE names a database; skipped otherwise.
#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <barrier>
#include <functional>
#include <latch>
#include <set>
#include <thread>

#include "domain/login_limiter.h"
#include "domain/rate_window.h"
#include "store/postgres/postgres_stores.h"
#include "test_support.h"
#include "util/ids.h"

namespace cbn::svc::testing {
namespace {

constexpr std::int64_t kNow = 1'800'000'000LL * 1000000;

class PostgresRaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestDatabase::enabled()) GTEST_SKIP() << "CBN_TEST_DATABASE is not set";
    database = std::make_unique<TestDatabase>();
    a = std::make_unique<PostgresStores>(database->url(), 4);
    b = std::make_unique<PostgresStores>(database->url(), 4);
  }

  // Racer i runs on instance a when i is even, on b when odd; all start at once.
  void race(int racers, const std::function<void(PostgresStores&, int)>& fn) {
    std::latch start(racers);
    std::vector<std::thread> threads;
    for (int i = 0; i < racers; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        fn(i % 2 == 0 ? *a : *b, i);
      });
    }
    for (auto& t : threads) t.join();
  }

  std::string add_user(const std::string& name, const std::string& auth_hash = "h0") {
    UserRecord u;
    u.id = new_uuid();
    u.username = name;
    u.auth_hash = auth_hash;
    u.keys.argon2_salt = "salt";
    EXPECT_TRUE(a->meta.create_user(u));
    return u.id;
  }

  std::unique_ptr<TestDatabase> database;
  std::unique_ptr<PostgresStores> a, b;
};

TEST_F(PostgresRaceTest, ASignInStateOrHandoffCodeServesOneInstanceOnce) {
  constexpr int kCodes = 20;
  constexpr int kRacers = 6;
  const std::string user = add_user("ada");
  for (int i = 0; i < kCodes; ++i) {
    OidcFlowRecord f;
    f.state_hash = "state-" + std::to_string(i);
    f.provider = "test";
    f.nonce = "nonce-" + std::to_string(i);
    f.code_verifier = "verifier";
    f.client_state = "client";
    f.expires_us = kNow + 600'000'000;
    (i % 2 ? *a : *b).oidc.create_flow(f);
    (i % 2 ? *b : *a).oidc.create_handoff({"code-" + std::to_string(i), user, "challenge", false, kNow + 60'000'000});
  }
  std::array<std::atomic<int>, kCodes> flows_taken{}, codes_taken{};
  std::barrier next_code(kRacers);
  race(kRacers, [&](PostgresStores& s, int) {
    // Every racer asks for the same code at the same moment.
    for (int i = 0; i < kCodes; ++i) {
      next_code.arrive_and_wait();
      if (auto f = s.oidc.take_flow("state-" + std::to_string(i), kNow)) {
        EXPECT_EQ(f->nonce, "nonce-" + std::to_string(i));
        ++flows_taken[i];
      }
      if (auto h = s.oidc.take_handoff("code-" + std::to_string(i), kNow)) {
        EXPECT_EQ(h->user_id, user);
        ++codes_taken[i];
      }
    }
  });
  for (int i = 0; i < kCodes; ++i) {
    EXPECT_EQ(flows_taken[i].load(), 1) << "state " << i;
    EXPECT_EQ(codes_taken[i].load(), 1) << "code " << i;
  }
}

TEST_F(PostgresRaceTest, FirstSignInsOfOneSubjectOnTwoInstancesEndOnOneAccount) {
  constexpr int kRacers = 6;
  for (const std::string subject : {"sub-1", "sub-2", "sub-3"}) {
    std::vector<UserRecord> placeholders(kRacers);
    std::vector<FederatedAccount> got(kRacers);
    for (auto& p : placeholders) {
      p.id = new_uuid();
      p.username = "pending-" + p.id;
    }
    race(kRacers, [&](PostgresStores& s, int i) {
      got[i] = s.oidc.sign_in_federated("test", subject, placeholders[i], kNow + i);
    });
    int kept = 0;
    for (int i = 0; i < kRacers; ++i) {
      EXPECT_EQ(got[i].user_id, got[0].user_id) << subject;
      if (a->meta.find_user(placeholders[i].id)) ++kept;
    }
    // Only the placeholder of the account they all ended on was stored.
    EXPECT_EQ(kept, 1) << subject;
    ASSERT_TRUE(a->oidc.federated_account(got[0].user_id));
    EXPECT_TRUE(b->oidc.federated_account(got[0].user_id)->pending_enrolment);
  }
}

TEST_F(PostgresRaceTest, EnrolmentsRacingOnTwoInstancesNameOneAccountOnce) {
  auto pending = [&] {
    UserRecord p;
    p.id = new_uuid();
    p.username = "pending-" + p.id;
    return a->oidc.sign_in_federated("test", "subject-" + p.id, p, kNow).user_id;
  };
  KeyBundle keys;
  keys.argon2_salt = "salt";
  keys.classical_public_key = "pk";

  // Two accounts for one name (in another case): one gets it.
  const std::array<std::string, 2> rivals{pending(), pending()};
  std::array<EnrolOutcome, 2> outcome{};
  race(2, [&](PostgresStores& s, int i) { outcome[i] = s.oidc.enrol(rivals[i], i == 0 ? "Grace" : "gRACE", keys); });
  std::multiset<EnrolOutcome> seen(outcome.begin(), outcome.end());
  EXPECT_EQ(seen, (std::multiset<EnrolOutcome>{EnrolOutcome::enrolled, EnrolOutcome::username_taken}));
  const int winner = outcome[0] == EnrolOutcome::enrolled ? 0 : 1;
  EXPECT_FALSE(a->oidc.federated_account(rivals[winner])->pending_enrolment);
  EXPECT_TRUE(a->oidc.federated_account(rivals[1 - winner])->pending_enrolment);
  EXPECT_EQ(a->meta.find_user_by_name("grace")->id, rivals[winner]);

  // One account enrolling twice at once keeps the keys of one of them.
  const std::string twice = pending();
  race(2, [&](PostgresStores& s, int i) {
    KeyBundle k = keys;
    k.classical_public_key = "pk-" + std::to_string(i);
    outcome[i] = s.oidc.enrol(twice, "twice-" + std::to_string(i), k);
  });
  seen = {outcome.begin(), outcome.end()};
  EXPECT_EQ(seen, (std::multiset<EnrolOutcome>{EnrolOutcome::enrolled, EnrolOutcome::not_pending}));
  const int first = outcome[0] == EnrolOutcome::enrolled ? 0 : 1;
  const auto user = b->meta.find_user(twice);
  EXPECT_EQ(user->username, "twice-" + std::to_string(first));
  EXPECT_EQ(user->keys.classical_public_key, "pk-" + std::to_string(first));
}

TEST_F(PostgresRaceTest, PasswordChangesRacingOnTwoInstancesCommitOneWhole) {
  const std::string user = add_user("alice");
  std::vector<std::string> vaults;
  for (int i = 0; i < 3; ++i) {
    VaultRecord v;
    v.id = new_uuid();
    v.owner_id = user;
    v.title_encrypted = "old-title";
    v.vault_note_encrypted = "old-note";
    v.envelope = {"c", "pq", "dek"};
    a->meta.create_vault(v);
    vaults.push_back(v.id);
    AttachmentRecord f;
    f.id = new_uuid();
    f.vault_id = v.id;
    f.name = "f";
    f.content_type = "application/octet-stream";
    f.encrypted = true;
    f.encryption_meta_json = R"({"key_wrap":"master","wrapped_key_b64":"old"})";
    f.object_key = "k/" + f.id;
    ASSERT_TRUE(a->meta.create_attachment(user, f));
  }
  const auto files = a->meta.rotation_manifest(user)->attachments;
  ASSERT_EQ(files.size(), 3u);

  for (int round = 1; round <= 4; ++round) {
    // Both prove themselves against the same stored hash and key version.
    const auto before = a->meta.find_user(user);
    std::array<CredentialRotationRecord, 2> changes;
    for (int i = 0; i < 2; ++i) {
      auto& r = changes[i];
      const std::string tag = std::to_string(round) + "-" + std::to_string(i);
      r.user_id = user;
      r.proven_auth_hash = before->auth_hash;
      r.new_auth_hash = "hash-" + tag;
      r.new_argon2_salt = "salt-" + tag;
      r.new_classical_priv_encrypted = "cpriv-" + tag;
      r.new_pq_priv_encrypted = "pqpriv-" + tag;
      r.new_key_version = before->keys.key_version + 1;
      for (const auto& v : vaults) r.vaults.push_back({v, "title-" + tag, "note-" + tag});
      for (const auto& f : files) r.attachments.push_back({f.id, "wrapped-" + tag});
      r.new_tokens = {{"token-" + tag, user, TokenKind::access, kNow + 3'600'000'000}};
    }
    std::array<RotationResult, 2> result{};
    race(2, [&](PostgresStores& s, int i) { result[i] = s.meta.rotate_credentials(changes[i]); });
    std::multiset<RotationResult> seen(result.begin(), result.end());
    ASSERT_EQ(seen, (std::multiset<RotationResult>{RotationResult::done, RotationResult::stale})) << round;
    const int w = result[0] == RotationResult::done ? 0 : 1;
    const std::string tag = std::to_string(round) + "-" + std::to_string(w);

    // Everything is the winner's: keys, every vault text, every file key, the sessions.
    const auto stored = b->meta.find_user(user);
    EXPECT_EQ(stored->auth_hash, "hash-" + tag);
    EXPECT_EQ(stored->keys.key_version, before->keys.key_version + 1);
    EXPECT_EQ(stored->keys.classical_priv_encrypted, "cpriv-" + tag);
    const auto manifest = b->meta.rotation_manifest(user);
    for (const auto& v : manifest->vaults) {
      EXPECT_EQ(v.title_encrypted, "title-" + tag);
      EXPECT_EQ(v.vault_note_encrypted, "note-" + tag);
    }
    for (const auto& f : manifest->attachments) {
      const auto meta = nlohmann::json::parse(f.encryption_meta_json);
      EXPECT_EQ(meta["wrapped_key_b64"], "wrapped-" + tag);
      EXPECT_EQ(meta["key_wrap"], "master");
    }
    EXPECT_TRUE(a->meta.find_token("token-" + tag, TokenKind::access, kNow));
    EXPECT_FALSE(a->meta.find_token(changes[1 - w].new_tokens[0].token_hash, TokenKind::access, kNow));
  }
}

TEST_F(PostgresRaceTest, ThreadAndInboxLimitsHoldAcrossInstances) {
  const std::string user = add_user("bob");
  SupportThreadRecord t;
  t.id = new_uuid();
  t.user_id = user;
  t.topic = "support";
  t.subject = "sealed";
  SupportMessageRecord first{new_uuid(), t.id, "user", "", "body", kNow};
  ASSERT_TRUE(a->support.create_thread(t, first));
  constexpr std::int64_t kMaxMessages = 12;
  std::atomic<int> accepted{0};
  race(6, [&](PostgresStores& s, int i) {
    for (int n = 0; n < 5; ++n) {
      SupportMessageRecord m{new_uuid(), t.id, i % 2 ? "admin" : "user", "", "body", kNow + i * 10 + n};
      if (s.support.add_message(m, kMaxMessages)) ++accepted;
    }
  });
  EXPECT_EQ(accepted.load(), kMaxMessages - 1);
  EXPECT_EQ(b->support.read_thread(SupportSide::admin, "", t.id)->messages.size(),
            static_cast<std::size_t>(kMaxMessages));

  constexpr std::size_t kKeep = 7;
  race(6, [&](PostgresStores& s, int i) {
    for (int n = 0; n < 6; ++n) {
      NotificationRecord note;
      note.id = new_uuid();
      note.user_id = user;
      note.event_type = "share_created";
      note.category = "sharing";
      note.created_us = kNow + i * 10 + n;
      s.support.add_notification(note, kKeep);
    }
  });
  EXPECT_EQ(a->support.list_notifications(user, "all", 100).size(), kKeep);
  EXPECT_EQ(b->support.unread_notifications(user), static_cast<std::int64_t>(kKeep));
}

TEST_F(PostgresRaceTest, ARateLimitCountsTheEventsOfBothInstancesOnce) {
  RateLimiter on_a({5, 600}, &a->shared), on_b({5, 600}, &b->shared);
  std::atomic<int> counted{0};
  race(6, [&](PostgresStores&, int i) {
    for (int n = 0; n < 3; ++n) {
      if ((i % 2 ? on_b : on_a).take("sender", 1000) == 0) ++counted;
    }
  });
  EXPECT_EQ(counted.load(), 5);
  EXPECT_EQ(on_b.take("sender", 1010), 590);
  EXPECT_EQ(on_a.take("someone else", 1010), 0);
  // Once the window has passed the first events, there is room again.
  EXPECT_EQ(on_a.take("sender", 1600), 0);
}

TEST_F(PostgresRaceTest, RacingSignInAttemptsOnTwoInstancesGetNoMoreChecksThanTheLimit) {
  LoginLimiter on_a({10, 1000, 900}, &a->shared), on_b({10, 1000, 900}, &b->shared);
  std::atomic<int> allowed{0};
  race(40, [&](PostgresStores&, int i) {
    for (int n = 0; n < 5; ++n) {
      if ((i % 2 ? on_b : on_a).begin_attempt("bob", "10.0.0." + std::to_string(i), 1000) == 0) ++allowed;
    }
  });
  EXPECT_EQ(allowed.load(), 10);
  EXPECT_EQ(on_a.begin_attempt("bob", "10.0.0.1", 1000), 900);
}

}  // namespace
}  // namespace cbn::svc::testing
