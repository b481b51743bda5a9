/*
 * Unless a shared store does the counting, keeps a queue of event times per key under one mutex
 * and allows an event while the window holds fewer than the limit.
 */
#include "domain/rate_window.h"

#include <algorithm>

namespace cbn::svc {

std::int64_t RateLimiter::take(const std::string& key, std::int64_t now_s) {
  if (shared_) return shared_->take_event(key, window_.events, window_.window_s, now_s);
  std::lock_guard lock(mutex_);
  if (++takes_since_cleanup_ >= 1024) forget_old(now_s);
  auto& seen = events_[key];
  while (!seen.empty() && seen.front() <= now_s - window_.window_s) seen.pop_front();
  if (static_cast<int>(seen.size()) >= window_.events) {
    // With a 600 s window, an oldest event at 1000 and now at 1200, the wait is 400.
    return std::max<std::int64_t>(1, seen.front() + window_.window_s - now_s);
  }
  seen.push_back(now_s);
  return 0;
}

// Keys whose events all aged out are dropped, so one-off callers do not
// pile up.
void RateLimiter::forget_old(std::int64_t now_s) {
  takes_since_cleanup_ = 0;
  for (auto it = events_.begin(); it != events_.end();) {
    if (it->second.empty() || it->second.back() <= now_s - window_.window_s) {
      it = events_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace cbn::svc
