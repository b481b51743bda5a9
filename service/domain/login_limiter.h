#pragma once
// Counts failed sign-ins per user name and per client address in a sliding
// window; past the limit every attempt is refused until old failures age out.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "store/login_failure_store.h"

namespace cbn::svc {

struct LoginLimits {
  int failures_per_user = 10;
  int failures_per_address = 50;
  std::int64_t window_s = 15 * 60;
};

class LoginLimiter {
 public:
  // With a shared store the failures are counted there (several instances);
  // without, in this process.
  explicit LoginLimiter(LoginLimits limits, LoginFailureStore* shared = nullptr) : limits_(limits), shared_(shared) {}
  // Seconds until another attempt is allowed, or 0 when one is allowed now.
  std::int64_t retry_after(const std::string& user_key, const std::string& address, std::int64_t now_s);
  void record_failure(const std::string& user_key, const std::string& address, std::int64_t now_s);
  void record_success(const std::string& user_key);

 private:
  using Window = std::deque<std::int64_t>;
  std::int64_t wait_for(Window& w, int limit, std::int64_t now_s) const;
  void forget_old(std::int64_t now_s);
  LoginLimits limits_;
  LoginFailureStore* shared_;
  std::mutex mutex_;
  std::unordered_map<std::string, Window> by_user_;
  std::unordered_map<std::string, Window> by_address_;
};

}  // namespace cbn::svc
