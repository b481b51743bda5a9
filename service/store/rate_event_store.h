#pragma once
// Counted events (such as messages sent) kept where every instance of the
// service sees them, so a rate limit holds across several instances.
#include <cstdint>
#include <string>

namespace cbn::svc {

class RateEventStore {
 public:
  virtual ~RateEventStore() = default;
  // Counts one event of the key at now_s unless `events` of it fall within
  // the window already, in one step: answers 0 when it was counted, else the
  // seconds until the oldest counted one ages out.
  virtual std::int64_t take_event(const std::string& key, int events, std::int64_t window_s, std::int64_t now_s) = 0;
};

}  // namespace cbn::svc
