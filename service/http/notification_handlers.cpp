// The account's activity notifications, the unread summary and the
// notification settings.
#include <charconv>

#include "domain/errors.h"
#include "http/api.h"
#include "http/json_body.h"
#include "http/responses.h"
#include "util/clock.h"

namespace cbn::svc::http {

using nlohmann::json;

namespace {

// The record stores whether it was read, while clients get the opposite, unread.
json notification_json(const NotificationRecord& n) {
  return {{"id", n.id},
          {"event_type", n.event_type},
          {"category", n.category},
          {"object_label_safe", n.object_label_safe},
          {"unread", !n.read},
          {"saved", n.saved},
          {"done", n.done},
          {"priority", n.priority},
          {"created_at", rfc3339(n.created_us)}};
}

// Without a limit the answer is 8. The whole text must be digits: "12x" stops at the x and is
// refused, as are "", "-1" and a number too large for size_t.
std::size_t limit_of(const Req& req) {
  if (!req.has_param("limit")) return 8;
  const std::string text = req.param("limit");
  std::size_t n = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || p != text.data() + text.size()) throw bad_request("limit must be a whole number");
  return n;
}

}  // namespace

// Handlers reach the feature through here, so a server without it answers not_implemented and no
// null pointer is followed. They call auth first, so a caller it refuses gets that error instead.
Notifications& Api::notifications() {
  if (!notifications_) {
    throw DomainError(ErrorKind::not_implemented, "This feature is not available on this server yet");
  }
  return *notifications_;
}

void Api::notification_summary(const Req& req, Res& res) {
  const Principal p = auth(req);
  send_json(res, {{"total", notifications().unread_total(p.user_id)}});
}

void Api::list_notifications(const Req& req, Res& res) {
  const Principal p = auth(req);
  json list = json::array();
  for (const auto& n : notifications().list(p.user_id, req.param("state"), limit_of(req))) {
    list.push_back(notification_json(n));
  }
  send_json(res, list);
}

// Shared by the three mark handlers, which differ only in the flag. The body's value is the new
// state, so false takes a flag off again; a missing value is refused, not read as true. The user
// id goes along with the id from the route.
void Api::set_notification_flag(const Req& req, Res& res, NotificationFlag flag) {
  const Principal p = auth(req);
  const json b = body(req);
  const auto value = optional_bool(b, "value");
  if (!value) throw bad_request("value must be true or false");
  notifications().set_flag(p.user_id, req.matches[1], flag, *value);
  send_no_content(res);
}

void Api::mark_notification_read(const Req& req, Res& res) { set_notification_flag(req, res, NotificationFlag::read); }
void Api::mark_notification_saved(const Req& req, Res& res) {
  set_notification_flag(req, res, NotificationFlag::saved);
}
void Api::mark_notification_done(const Req& req, Res& res) { set_notification_flag(req, res, NotificationFlag::done); }

void Api::mark_all_notifications_read(const Req& req, Res& res) {
  const Principal p = auth(req);
  body(req);  // none is needed, but a malformed one is refused like anywhere else
  // The body was read before this, so a malformed one is reported even where the feature is
  // missing.
  notifications().mark_all_read(p.user_id);
  send_no_content(res);
}

void Api::get_notification_settings(const Req& req, Res& res) {
  const Principal p = auth(req);
  send_json(res, notifications().settings(p.user_id));
}

void Api::patch_notification_settings(const Req& req, Res& res) {
  const Principal p = auth(req);
  // C++17 evaluates notifications() before the arguments, so here a missing feature is reported
  // before the body is read, unlike in the two handlers above that change flags.
  send_json(res, notifications().update_settings(p.user_id, body(req)));
}

}  // namespace cbn::svc::http
