#pragma once
// At most a number of events per key within a sliding window: in memory,
// each process for itself, or in a store every instance shares.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "store/rate_event_store.h"

namespace cbn::svc {

struct RateWindow {
  int events = 5;
  std::int64_t window_s = 10 * 60;
};

class RateLimiter {
 public:
  explicit RateLimiter(RateWindow window, RateEventStore* shared = nullptr) : window_(window), shared_(shared) {}
  // 0 when one more event is allowed now (and it is counted), else the
  // seconds until the oldest counted event ages out.
  std::int64_t take(const std::string& key, std::int64_t now_s);

 private:
  void forget_old(std::int64_t now_s);
  RateWindow window_;
  RateEventStore* shared_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<std::int64_t>> events_;
  std::size_t takes_since_cleanup_ = 0;
};

}  // namespace cbn::svc
