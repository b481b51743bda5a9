#include "domain/login_limiter.h"

namespace cbn::svc {

namespace {
constexpr std::size_t kMaxTrackedKeys = 100000;  // bounds memory under a spray of names
}

std::int64_t LoginLimiter::wait_for(Window& w, int limit, std::int64_t now_s) const {
  while (!w.empty() && w.front() <= now_s - limits_.window_s) w.pop_front();
  if (static_cast<int>(w.size()) < limit) return 0;
  // The attempt is allowed once the oldest counted failure leaves the window.
  return w[w.size() - static_cast<std::size_t>(limit)] + limits_.window_s - now_s;
}

std::int64_t LoginLimiter::retry_after(const std::string& user_key, const std::string& address, std::int64_t now_s) {
  if (shared_) {
    const std::int64_t since = now_s - limits_.window_s;
    auto by_user = shared_->failures_since("u:" + user_key, since);
    auto by_address = shared_->failures_since("a:" + address, since);
    Window u(by_user.begin(), by_user.end());
    Window a(by_address.begin(), by_address.end());
    return std::max(wait_for(u, limits_.failures_per_user, now_s), wait_for(a, limits_.failures_per_address, now_s));
  }
  std::lock_guard lock(mutex_);
  std::int64_t wait = 0;
  if (auto it = by_user_.find(user_key); it != by_user_.end()) {
    wait = std::max(wait, wait_for(it->second, limits_.failures_per_user, now_s));
  }
  if (auto it = by_address_.find(address); it != by_address_.end()) {
    wait = std::max(wait, wait_for(it->second, limits_.failures_per_address, now_s));
  }
  return wait;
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

void LoginLimiter::record_failure(const std::string& user_key, const std::string& address, std::int64_t now_s) {
  if (shared_) {
    shared_->add_failures({"u:" + user_key, "a:" + address}, now_s, now_s - limits_.window_s);
    return;
  }
  std::lock_guard lock(mutex_);
  if (by_user_.size() + by_address_.size() > kMaxTrackedKeys) forget_old(now_s);
  by_user_[user_key].push_back(now_s);
  by_address_[address].push_back(now_s);
}

void LoginLimiter::record_success(const std::string& user_key) {
  if (shared_) {
    shared_->clear_failures("u:" + user_key);
    return;
  }
  std::lock_guard lock(mutex_);
  by_user_.erase(user_key);
}

}  // namespace cbn::svc
