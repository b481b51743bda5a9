/*
 * Checks a serial worker's promises from outside, with a first job that blocks on a future so the
 * other jobs are already queued when work begins. One test compares order, thread identity and
 * overlap; the other closes the worker's scope while jobs may still be waiting.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "lib/serial_worker.h"

namespace cbn::desktop {
namespace {

TEST(SerialWorker, RunsJobsInOrderOffTheCallersThreadOneAtATime) {
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  int running = 0;
  int most_at_once = 0;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> last_done;
  {
    SerialWorker worker("cbn-test-worker");
    // The first job holds the worker until the rest are queued.
    worker.post([released] { released.wait(); });
    for (int i = 0; i < 50; ++i) {
      // `i` is captured by value because the loop has moved on by the time the job runs.
      worker.post([&, i] {
        {
          const std::lock_guard lock(mutex);
          most_at_once = std::max(most_at_once, ++running);
          order.push_back(i);
          threads.push_back(std::this_thread::get_id());
        }
        // The lock is taken a second time, so a job running in parallel could enter between the
        // two blocks and raise `running` to 2.
        const std::lock_guard lock(mutex);
        --running;
      });
    }
    worker.post([&] { last_done.set_value(); });
    release.set_value();
    last_done.get_future().wait();
  }
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(most_at_once, 1);
  for (const auto& id : threads) {
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(id, threads.front());
  }
}

TEST(SerialWorker, JobsQueuedAtDestructionStillRun) {
  int ran = 0;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  {
    SerialWorker worker("cbn-test-worker");
    worker.post([released] { released.wait(); });
    for (int i = 0; i < 5; ++i) worker.post([&] { ++ran; });
    release.set_value();
  }
  // Read only after the worker's scope has closed.
  EXPECT_EQ(ran, 5);
}

}  // namespace
}  // namespace cbn::desktop
