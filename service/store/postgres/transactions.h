#pragma once
// How every call of the PostgreSQL store runs: writes serializable (a save
// excepted, add_version), retried from the start when the database reports a
// conflict; reads of several statements in one read-only snapshot.
#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "store/commit_outcome.h"
#include "store/postgres/database.h"
#include "store/store_unavailable.h"

namespace cbn::svc::pg {

namespace detail {
// A short random pause before a retried transaction, so two that keep
// colliding drift apart.
inline void back_off(int attempt) {
  thread_local std::minstd_rand rng{std::random_device{}()};
  const int cap = 1 << std::min(attempt, 6);
  std::this_thread::sleep_for(std::chrono::milliseconds(1 + static_cast<int>(rng() % static_cast<unsigned>(cap))));
}

inline constexpr int kMaxAttempts = 30;

}  // namespace detail

// Runs attempt(connection) until it succeeds or fails for good: a conflict
// with a concurrent transaction rolls back and tries again from the start.
template <typename Attempt>
auto retried(Pool& pool, Attempt&& attempt) {
  for (int n = 1;; ++n) {
    auto c = pool.acquire();
    try {
      return attempt(*c);
    } catch (const Error& e) {
      c->rollback_quietly();
      if (!e.retryable() || n >= detail::kMaxAttempts) throw;
    }
    detail::back_off(n);
  }
}

// Runs fn inside one serializable transaction, again from the start when
// the database reports a conflict with a concurrent one.
template <typename Fn>
auto write(Pool& pool, Fn&& fn) {
  return retried(pool, [&](Connection& c) {
    c.exec("BEGIN ISOLATION LEVEL SERIALIZABLE");
    auto result = fn(c);
    try {
      c.exec("COMMIT");
    } catch (const StoreUnavailable& e) {
      // The connection went while COMMIT was on its way: it may have committed.
      throw CommitOutcomeUnknown(e.what());
    } catch (const Error& e) {
      // An answer with a state is a definite rollback; a connection that
      // went while COMMIT was on its way may have committed.
      if (!c.healthy() || e.sqlstate().empty() || e.sqlstate().rfind("08", 0) == 0) {
        throw CommitOutcomeUnknown(e.what());
      }
      throw;
    }
    return result;
  });
}

// Statements as a transaction of their own, begun with begin_sql, in one
// round trip to the database; retried like write().
inline Result write_pipelined(Pool& pool, const char* begin_sql, const std::vector<Connection::Statement>& statements) {
  return retried(pool, [&](Connection& c) { return c.transaction(begin_sql, statements); });
}

// Runs fn inside one read-only snapshot, for reads of several statements.
template <typename Fn>
auto read(Pool& pool, Fn&& fn) {
  auto c = pool.acquire();
  c->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  auto result = fn(*c);
  c->exec("COMMIT");
  return result;
}

}  // namespace cbn::svc::pg
