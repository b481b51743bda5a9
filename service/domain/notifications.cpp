/*
 * Decides by the user's settings whether an event is recorded, and lets the user list, flag and
 * count what was. settings() lays the stored choices over the defaults at each call, and both
 * record() and update_settings() start from that result. Value types are checked in
 * update_settings() alone, and record() relies on that when it reads a switch as a boolean.
 */
#include "domain/notifications.h"

#include "domain/errors.h"
#include "domain/validate.h"
#include "util/ids.h"

namespace cbn::svc {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxLabelBytes = 200;

// Also the list of known settings: settings() ignores stored keys that are not here and
// update_settings() refuses them, so a new setting must be added here first.
const json& defaults() {
  static const json d = {
      {"inbox_enabled", true},
      {"email_enabled", false},
      {"push_enabled", false},
      {"desktop_enabled", false},
      {"digest_enabled", false},
      {"quiet_hours_start", nullptr},
      {"quiet_hours_end", nullptr},
      {"allow_preview_local_only", true},
      {"share_created", true},
      {"share_revoked", true},
      {"attachment_upload_failures", true},
      {"security_alerts", true},
      {"admin_messages", true},
      {"collaboration_mentions", true},
  };
  return d;
}

// The hour needs two digits: "09:30" passes, "9:30" is a character short, and "24:00" fails
// because the hour must be below 24.
bool is_clock_time(const std::string& s) {
  if (s.size() != 5 || s[2] != ':') return false;
  for (std::size_t i : {0u, 1u, 3u, 4u}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return (s[0] - '0') * 10 + (s[1] - '0') < 24 && (s[3] - '0') * 10 + (s[4] - '0') < 60;
}

// Which setting lets an event through, besides the master switch.
const char* switch_for(const std::string& event_type, const std::string& category) {
  // Event types are tested before categories, so a share_created event follows its own switch
  // whatever its category. With nullptr, inbox_enabled alone decides.
  if (event_type == "share_created") return "share_created";
  if (event_type == "share_revoked") return "share_revoked";
  if (event_type == "attachment_upload_failed") return "attachment_upload_failures";
  if (category == "security") return "security_alerts";
  if (category == "support") return "admin_messages";
  if (category == "collaboration") return "collaboration_mentions";
  return nullptr;
}

bool is_identifier(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

}  // namespace

void Notifications::record(const std::string& user_id, const std::string& event_type, const std::string& category,
                           const std::string& label, const std::string& priority) {
  const json s = settings(user_id);
  if (!s.value("inbox_enabled", true)) return;
  if (const char* key = switch_for(event_type, category); key && !s.value(key, true)) return;
  NotificationRecord n;
  n.id = new_uuid();
  n.user_id = user_id;
  // An unfit name does not stop the record: "Share-Created" has capitals and a hyphen, so it is
  // stored as "event". The switch above was chosen by the name as given.
  n.event_type = is_identifier(event_type) ? event_type : "event";
  n.category = is_identifier(category) ? category : "general";
  // A label is shown as given; keep it a short single line.
  n.object_label_safe = label.substr(0, kMaxLabelBytes);
  for (char& c : n.object_label_safe) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  n.priority = priority;
  n.created_us = clock_.now_us();
  store_.add_notification(n, kKeepPerUser);
}

std::vector<NotificationRecord> Notifications::list(const std::string& user_id, const std::string& state,
                                                    std::size_t limit) {
  const std::string s = state.empty() ? "all" : state;
  if (s != "all" && s != "unread" && s != "saved" && s != "done") {
    throw bad_request("state must be all, unread, saved or done");
  }
  if (limit == 0 || limit > kMaxLimit) throw bad_request("limit must be between 1 and 100");
  return store_.list_notifications(user_id, s, limit);
}

void Notifications::set_flag(const std::string& user_id, const std::string& id, NotificationFlag flag, bool value) {
  // A malformed id is refused before the store is asked, with the same answer as when the store
  // reports that it set nothing.
  if (!is_uuid(id) || !store_.set_notification_flag(user_id, id, flag, value)) {
    throw not_found("Notification not found");
  }
}

void Notifications::mark_all_read(const std::string& user_id) { store_.mark_all_notifications_read(user_id); }

std::int64_t Notifications::unread_total(const std::string& user_id) {
  return store_.unread_notifications(user_id) + support_.unread_messages(user_id);
}

json Notifications::settings(const std::string& user_id) {
  json out = defaults();
  if (auto stored = store_.notification_settings_json(user_id)) {
    // With exceptions off, unreadable text gives a discarded value, which is not an object, so the
    // user gets the defaults.
    const json j = json::parse(*stored, nullptr, false);
    if (j.is_object()) {
      for (auto it = j.begin(); it != j.end(); ++it) {
        if (out.contains(it.key())) out[it.key()] = it.value();
      }
    }
  }
  return out;
}

json Notifications::update_settings(const std::string& user_id, const json& changes) {
  // Changes are gathered in this copy and stored after the loop, so one bad entry leaves the
  // stored settings as they were. What is stored is the full record, defaults included.
  json next = settings(user_id);
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    const std::string& key = it.key();
    if (!defaults().contains(key)) throw bad_request(key + " is not a notification setting");
    if (key == "quiet_hours_start" || key == "quiet_hours_end") {
      if (!it->is_null() && !(it->is_string() && is_clock_time(it->get<std::string>()))) {
        throw bad_request(key + " must be a time of day (HH:MM) or null");
      }
    } else if (!it->is_boolean()) {
      throw bad_request(key + " must be true or false");
    }
    next[key] = *it;
  }
  store_.put_notification_settings_json(user_id, next.dump());
  return next;
}

}  // namespace cbn::svc
