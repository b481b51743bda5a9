#pragma once
// Failed sign-ins kept where every instance of the service sees them, so
// the limiter counts attempts spread over several instances together.
#include <cstdint>
#include <string>
#include <vector>

namespace cbn::svc {

class LoginFailureStore {
 public:
  virtual ~LoginFailureStore() = default;
  // Times (seconds) of the key's failures after since_s, oldest first.
  virtual std::vector<std::int64_t> failures_since(const std::string& key, std::int64_t since_s) = 0;
  // One failure at at_s for each key; failures at or before forget_before_s
  // may go at the same time.
  virtual void add_failures(const std::vector<std::string>& keys, std::int64_t at_s, std::int64_t forget_before_s) = 0;
  virtual void clear_failures(const std::string& key) = 0;
};

}  // namespace cbn::svc
