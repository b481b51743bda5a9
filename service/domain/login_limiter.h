#pragma once
// Counts sign-in attempts per user name and per client address in a sliding
// window; past the limit every attempt is refused until old failures age out.
// An attempt is counted as a failure before its password is checked, in one
// step with the check of the limit, so racing attempts never get more
// password checks than the limit allows; a good one takes its count back.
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
  // 0 when the attempt may go ahead (it now counts as a failure), else the
  // seconds until another attempt is allowed (nothing is counted).
  std::int64_t begin_attempt(const std::string& user_key, const std::string& address, std::int64_t now_s);
  // The attempt begun at now_s proved the account: the name's failures go
  // and the attempt no longer counts against the address.
  void succeeded(const std::string& user_key, const std::string& address, std::int64_t now_s);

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
