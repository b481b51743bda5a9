/*
 * Keeps a queue of attempt times for each user name and each address. begin_attempt() adds the
 * time to both queues or, if either is full, to neither. succeeded() must get the same now_s,
 * because the address's entry is found by that value. With a shared store both calls go there and
 * the maps here stay empty.
 */
#include "domain/login_limiter.h"

#include <algorithm>

namespace cbn::svc {

namespace {
constexpr std::size_t kMaxTrackedKeys = 100000;  // bounds memory under a spray of names
}

std::int64_t LoginLimiter::wait_for(Window& w, int limit, std::int64_t now_s) const {
  while (!w.empty() && w.front() <= now_s - limits_.window_s) w.pop_front();
  // With a limit of 10, a window of 900 s and ten entries, the oldest from 1000, a call at 1300
  // waits 1000 + 900 - 1300 = 600 s.
  if (static_cast<int>(w.size()) < limit) return 0;
  // The attempt is allowed once the oldest counted failure leaves the window.
  return std::max<std::int64_t>(1, w[w.size() - static_cast<std::size_t>(limit)] + limits_.window_s - now_s);
}

std::int64_t LoginLimiter::begin_attempt(const std::string& user_key, const std::string& address, std::int64_t now_s) {
  if (shared_) {
    return shared_->count_attempt(
        {{"u:" + user_key, limits_.failures_per_user}, {"a:" + address, limits_.failures_per_address}}, now_s,
        limits_.window_s);
  }
  std::lock_guard lock(mutex_);
  if (by_user_.size() + by_address_.size() > kMaxTrackedKeys) forget_old(now_s);
  Window& user = by_user_[user_key];
  Window& addr = by_address_[address];
  const std::int64_t wait =
      std::max(wait_for(user, limits_.failures_per_user, now_s), wait_for(addr, limits_.failures_per_address, now_s));
  if (wait > 0) return wait;
  user.push_back(now_s);
  addr.push_back(now_s);
  return 0;
}

void LoginLimiter::forget_old(std::int64_t now_s) {
  auto sweep = [&](std::unordered_map<std::string, Window>& m) {
    for (auto it = m.begin(); it != m.end();) {
      if (it->second.empty() || it->second.back() <= now_s - limits_.window_s) {
        it = m.erase(it);
      } else {
        ++it;
      }
    }
  };
  sweep(by_user_);
  sweep(by_address_);
}

void LoginLimiter::succeeded(const std::string& user_key, const std::string& address, std::int64_t now_s) {
  if (shared_) {
    shared_->clear_failures("u:" + user_key);
    shared_->uncount_attempt("a:" + address, now_s);
    return;
  }
  std::lock_guard lock(mutex_);
  by_user_.erase(user_key);
  if (auto it = by_address_.find(address); it != by_address_.end()) {
    auto& w = it->second;
    // The search runs from the newest end. next(at).base() is the forward iterator to the element
    // found; at.base() would point one past it.
    if (auto at = std::find(w.rbegin(), w.rend(), now_s); at != w.rend()) w.erase(std::next(at).base());
  }
}

}  // namespace cbn::svc
