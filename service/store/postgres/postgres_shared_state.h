#pragma once
// What the instances share beyond the metadata: service-wide settings, the
// sign-in limiter's failures and the events other rate limits count.
#include <string>

#include "store/login_failure_store.h"
#include "store/postgres/database.h"
#include "store/rate_event_store.h"

namespace cbn::svc {

class PostgresSharedState final : public LoginFailureStore, public RateEventStore {
 public:
  explicit PostgresSharedState(pg::Pool& pool) : pool_(pool) {}

  // A value every instance shares, made by the first one that asks.
  std::string shared_setting(const std::string& name, const std::string& value_if_new);
  // Failed sign-ins, for the limiter of every instance.
  std::int64_t count_attempt(const std::vector<FailureLimit>& keys, std::int64_t at_s, std::int64_t window_s) override;
  void uncount_attempt(const std::string& key, std::int64_t at_s) override;
  void clear_failures(const std::string& key) override;
  // Counted events of every instance's rate limits.
  std::int64_t take_event(const std::string& key, int events, std::int64_t window_s, std::int64_t now_s) override;

 private:
  pg::Pool& pool_;
};

}  // namespace cbn::svc
