// Shared pieces of the bridge tests: a launcher that records what it was
// asked to open, and a clock that a test can move forward.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sso/sso.h"

namespace cbn::sso::testing {

class RecordingLauncher final : public BrowserLauncher {
 public:
  explicit RecordingLauncher(bool succeeds = true) : succeeds_(succeeds) {}
  bool open(const std::string& url) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    return succeeds_;
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  bool succeeds_;
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

// Real monotonic time plus an offset the test can jump.
class ShiftableClock {
 public:
  std::function<SsoTimings::Clock::time_point()> now() const {
    return [offset = offset_] {
      return SsoTimings::Clock::now() + std::chrono::milliseconds(offset->load());
    };
  }
  void jump(std::chrono::milliseconds by) { offset_->fetch_add(by.count()); }

 private:
  std::shared_ptr<std::atomic<std::int64_t>> offset_ = std::make_shared<std::atomic<std::int64_t>>(0);
};

// Short enough for tests; the ten-minute flow deadline is reached by
// jumping a ShiftableClock, not by waiting.
inline SsoTimings quick_timings() {
  SsoTimings timings;
  timings.poll_interval = std::chrono::milliseconds(10);
  timings.io_timeout = std::chrono::milliseconds(300);
  timings.connection_deadline = std::chrono::milliseconds(700);
  return timings;
}

}  // namespace cbn::sso::testing
