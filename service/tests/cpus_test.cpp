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
  PinnedThread pin(2);
  ASSERT_TRUE(pin.pinned());
  EXPECT_EQ(usable_cpus(), 2u);
  const Settings settings;
  EXPECT_EQ(http::loop_threads(settings), 2u);
  EXPECT_EQ(http::worker_threads(settings), 8u);  // the floor: handlers wait on files and the database
  // On PostgreSQL every handler waits on the network: more of them per CPU.
  Settings on_postgres;
  on_postgres.database_url = "postgresql://db.invalid/cobaltnest";
  EXPECT_EQ(http::loop_threads(on_postgres), 2u);
  EXPECT_EQ(http::worker_threads(on_postgres), 16u);
}

}  // namespace
}  // namespace cbn::svc
