#pragma once
// Failed sign-ins kept where every instance of the service sees them, so
// the limiter counts attempts spread over several instances together.
#include <cstdint>
#include <string>
#include <vector>

namespace cbn::svc {

// A key the limiter counts and the number of failures it may hold.
struct FailureLimit {
  std::string key;
  int limit = 0;
};

class LoginFailureStore {
 public:
  virtual ~LoginFailureStore() = default;
  // In one step against every other caller: unless a key already holds its
  // limit of failures after at_s - window_s, counts one at at_s for each key
  // and answers 0; else counts nothing and answers the seconds until the
  // fullest key has room again.
  virtual std::int64_t count_attempt(const std::vector<FailureLimit>& keys, std::int64_t at_s,
                                     std::int64_t window_s) = 0;
  // Takes back one failure of the key counted at at_s.
  virtual void uncount_attempt(const std::string& key, std::int64_t at_s) = 0;
  virtual void clear_failures(const std::string& key) = 0;
};

}  // namespace cbn::svc
