#pragma once
// The account's activity notifications, the unread summary the lobby's bell
// shows, and the user's choices of what gets recorded.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "store/support_store.h"
#include "util/clock.h"

namespace cbn::svc {

class Notifications {
 public:
  static constexpr std::size_t kKeepPerUser = 200;
  static constexpr std::size_t kMaxLimit = 100;

  Notifications(NotificationStore& store, SupportStore& support, const Clock& clock)
      : store_(store), support_(support), clock_(clock) {}

  // Records an event unless the user's settings turn it off. `label` is a
  // text the user already sees in plain (a share's name), never a secret.
  void record(const std::string& user_id, const std::string& event_type, const std::string& category,
              const std::string& label, const std::string& priority = "normal");

  std::vector<NotificationRecord> list(const std::string& user_id, const std::string& state, std::size_t limit);
  void set_flag(const std::string& user_id, const std::string& id, NotificationFlag flag, bool value);
  void mark_all_read(const std::string& user_id);
  // Unread activity plus support messages the user has not opened.
  std::int64_t unread_total(const std::string& user_id);

  // The full settings record: the defaults with the user's choices over them.
  nlohmann::json settings(const std::string& user_id);
  // Takes the whole record or part of it; unknown keys and wrong types are refused.
  nlohmann::json update_settings(const std::string& user_id, const nlohmann::json& changes);

 private:
  NotificationStore& store_;
  SupportStore& support_;
  const Clock& clock_;
};

}  // namespace cbn::svc
