// What the instances of one service share beyond the metadata: settings of
// the whole service, the failed sign-ins the limiter counts and the events
// other rate limits count.
#include "store/postgres/postgres_shared_state.h"
#include "store/postgres/transactions.h"

#include <algorithm>

namespace cbn::svc {

using pg::Connection;

std::string PostgresSharedState::shared_setting(const std::string& name, const std::string& value_if_new) {
  return pg::write(pool_, [&](Connection& c) {
    c.query("INSERT INTO service_settings (name, value) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING",
            {name, value_if_new});
    return c.query("SELECT value FROM service_settings WHERE name = $1", {name}).text(0, 0);
  });
}

namespace {
// The advisory lock class of the sign-in limiter's keys (the second number
// is the key's hash), apart from the single-number lock of the migrations.
constexpr std::int64_t kAttemptLockClass = 7305012;
}  // namespace

std::int64_t PostgresSharedState::count_attempt(const std::vector<FailureLimit>& keys, std::int64_t at_s,
                                                std::int64_t window_s) {
  auto c = pool_.acquire();
  // Every count of a key holds its lock to the commit, so the check and the
  // count are one step across instances and nobody has to start over.
  // Locks are taken in one order, so no two callers wait on each other in a circle.
  std::vector<FailureLimit> ordered = keys;
  std::sort(ordered.begin(), ordered.end(), [](const auto& x, const auto& y) { return x.key < y.key; });
  c->exec("BEGIN");
  for (const auto& k : ordered) {
    c->query("SELECT pg_advisory_xact_lock($1::int, hashtext($2))", {kAttemptLockClass, k.key});
  }
  // Old rows of any key go on the way, a bounded batch that skips rows
  // another caller holds, so that two cleanups never wait on each other.
  c->query(
      "DELETE FROM login_failures WHERE seq IN (SELECT seq FROM login_failures WHERE at_s <= $1 LIMIT 1000 "
      "FOR UPDATE SKIP LOCKED)",
      {at_s - window_s});
  std::int64_t wait = 0;
  for (const auto& k : ordered) {
    // The limit-th newest failure: once it leaves the window there is room.
    auto r = c->query(
        "SELECT at_s FROM login_failures WHERE key = $1 AND at_s > $2 ORDER BY at_s DESC, seq DESC OFFSET $3 LIMIT 1",
        {k.key, at_s - window_s, std::int64_t{std::max(k.limit, 1) - 1}});
    if (!r.empty()) wait = std::max(wait, std::max<std::int64_t>(1, r.integer(0, 0) + window_s - at_s));
  }
  if (wait == 0) {
    for (const auto& k : ordered) c->query("INSERT INTO login_failures (key, at_s) VALUES ($1, $2)", {k.key, at_s});
  }
  c->exec("COMMIT");
  return wait;
}

void PostgresSharedState::uncount_attempt(const std::string& key, std::int64_t at_s) {
  auto c = pool_.acquire();
  c->query(
      "DELETE FROM login_failures WHERE seq = (SELECT seq FROM login_failures WHERE key = $1 AND at_s = $2 "
      "ORDER BY seq DESC LIMIT 1)",
      {key, at_s});
}

void PostgresSharedState::clear_failures(const std::string& key) {
  auto c = pool_.acquire();
  c->query("DELETE FROM login_failures WHERE key = $1", {key});
}

std::int64_t PostgresSharedState::take_event(const std::string& key, int events, std::int64_t window_s,
                                             std::int64_t now_s) {
  // Serializable: of two instances counting the last free event of a key at
  // once, one starts again and finds the window full.
  return pg::write(pool_, [&](Connection& c) -> std::int64_t {
    // Rows of every key go a day after (or once past a longer window).
    c.query("DELETE FROM rate_events WHERE at_s <= $1", {now_s - std::max<std::int64_t>(window_s, 24 * 60 * 60)});
    auto r = c.query("SELECT at_s FROM rate_events WHERE key = $1 AND at_s > $2 ORDER BY at_s, seq LIMIT $3",
                     {key, now_s - window_s, std::int64_t{events}});
    if (r.rows() >= events) return std::max<std::int64_t>(1, r.integer(0, 0) + window_s - now_s);
    c.query("INSERT INTO rate_events (key, at_s) VALUES ($1, $2)", {key, now_s});
    return 0;
  });
}

}  // namespace cbn::svc
