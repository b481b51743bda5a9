#include <gtest/gtest.h>
#include <sched.h>

#include <optional>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "http/server.h"
#include "util/cpus.h"

namespace cbn::svc {
namespace {

TEST(CpusTest, CpuMaxLinesGiveTheQuotaRoundedUp) {
  const std::vector<std::pair<std::string_view, std::optional<std::size_t>>> cases = {
      {"200000 100000\n", 2}, {"150000 100000", 2},       {"50000 100000", 1},      {"max 100000\n", std::nullopt},
      {"", std::nullopt},     {"0 100000", std::nullopt}, {"100000", std::nullopt}, {"12x 100000", std::nullopt},
  };
  for (const auto& [line, want] : cases) EXPECT_EQ(cpus_from_cpu_max(line), want) << line;
}

// Pins the calling thread for one test and gives its old mask back after.
class PinnedThread {
 public:
  explicit PinnedThread(int cpus) {
    sched_getaffinity(0, sizeof(saved_), &saved_);
    cpu_set_t pin;
    CPU_ZERO(&pin);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &pin);
        ++taken;
      }
    }
    pinned_ = sched_setaffinity(0, sizeof(pin), &pin) == 0;
  }
  ~PinnedThread() { sched_setaffinity(0, sizeof(saved_), &saved_); }
  bool pinned() const { return pinned_; }

 private:
  cpu_set_t saved_;
  bool pinned_ = false;
};

TEST(CpusTest, ThreadsFollowTheCpusTheProcessMayUse) {
  cpu_set_t mask;
  ASSERT_EQ(sched_getaffinity(0, sizeof(mask), &mask), 0);
  if (CPU_COUNT(&mask) < 3) GTEST_SKIP() << "needs three CPUs to pin to fewer";
  Settings on_postgres;
  on_postgres.database_url = "postgresql://db.invalid/cobaltnest";
  const struct {
    int cpus;
    std::size_t loops, workers;        // on SQLite
    std::size_t pg_loops, pg_workers;  // on PostgreSQL
  } cases[] = {
      // A loop may wait on SQLite's file, so there are two at least; on
      // PostgreSQL a loop waits on nothing, and a second on one CPU only
      // halves the batches of token lookups it sends.
      {1, 2, 8, 1, 16},
      // Workers have a floor: handlers wait on files and the database, and
      // on PostgreSQL every handler waits on the network.
      {2, 2, 8, 2, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cpus);
    PinnedThread pin(c.cpus);
    ASSERT_TRUE(pin.pinned());
    EXPECT_EQ(usable_cpus(), static_cast<std::size_t>(c.cpus));
    const Settings settings;
    EXPECT_EQ(http::loop_threads(settings), c.loops);
    EXPECT_EQ(http::worker_threads(settings), c.workers);
    EXPECT_EQ(http::loop_threads(on_postgres), c.pg_loops);
    EXPECT_EQ(http::worker_threads(on_postgres), c.pg_workers);
  }
}

}  // namespace
}  // namespace cbn::svc
