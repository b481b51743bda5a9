// Support conversations: the user's rows, the public key the client seals
// thread keys for, and the support team's rows behind its own token.
#include <charconv>

#include "domain/errors.h"
#include "http/api.h"
#include "http/json_body.h"
#include "http/responses.h"
#include "util/clock.h"

namespace cbn::svc::http {

using nlohmann::json;

namespace {

// Serves support conversations from two sides over the same records: users are identified by auth,
// the support team by a bearer token given to check_admin. Both sides share the JSON builders,
// where SupportSide decides which envelope is shown and whether the account's details are added.
// Lists use the short thread form and single threads the detailed one with messages. Handlers
// reach the store through support(), which refuses the request until attach_support has been
// called.
json envelope_json(const ThreadEnvelopeRecord& e) {
  return {{"wrapped_dek", e.wrapped_dek}, {"eph_classical", e.eph_classical}, {"eph_pq", e.eph_pq}};
}

// A missing envelope, null or any other non-object is refused under the name of its key. The three
// strings inside are each required too, so no half-filled envelope reaches the store.
ThreadEnvelopeRecord read_envelope(const json& b, const char* key) {
  auto it = b.find(key);
  if (it == b.end() || !it->is_object()) throw bad_request(std::string(key) + " is required");
  ThreadEnvelopeRecord e;
  e.wrapped_dek = required_string(*it, "wrapped_dek");
  e.eph_classical = required_string(*it, "eph_classical");
  e.eph_pq = required_string(*it, "eph_pq");
  return e;
}

json message_json(const SupportMessageRecord& m) {
  return {{"id", m.id},
          {"sender", m.sender},
          {"sender_label", m.sender_label},
          {"body_md", m.body_md},
          {"created_at", rfc3339(m.created_us)}};
}

// Each side gets only the envelope made for it, since the other side's is of no use to its key. A
// wrong side argument would hand out a thread key that the reader cannot unwrap.
json thread_json(const SupportThreadRecord& t, SupportSide side) {
  json j = {{"id", t.id},
            {"envelope", envelope_json(side == SupportSide::user ? t.user_envelope : t.admin_envelope)},
            {"subject", t.subject},
            {"preview", t.preview},
            {"unread", t.unread},
            {"kind", t.kind},
            {"topic", t.topic},
            {"status", t.status},
            {"created_at", rfc3339(t.created_us)},
            {"last_message_at", rfc3339(t.last_message_us)}};
  // Only the support team sees whose thread it is; the user's own answer leaves both keys out.
  if (side == SupportSide::admin) {
    j["username"] = t.username;
    j["user_deleted"] = t.user_deleted;
  }
  return j;
}

json thread_detail_json(const SupportThreadRecord& t, SupportSide side) {
  json j = thread_json(t, side);
  json messages = json::array();
  for (const auto& m : t.messages) messages.push_back(message_json(m));
  j["messages"] = std::move(messages);
  // Tells the client whether to offer a reply box: an open announcement gives false, and so does a
  // closed thread of another kind. The reply handlers do not consult this value.
  j["can_reply"] = t.kind != "announcement" && t.status != "closed";
  return j;
}

std::size_t limit_param(const Req& req, std::size_t fallback) {
  if (!req.has_param("limit")) return fallback;
  const std::string text = req.param("limit");
  std::size_t n = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text must be digits: "20" passes, while "20x" stops early at the x, and "-5", an
  // empty value or a number too large for size_t fail to parse. Zero is accepted, and no upper
  // bound is applied here.
  if (ec != std::errc() || p != text.data() + text.size()) throw bad_request("limit must be a whole number");
  return n;
}

// The prefix is seven characters, so "Bearer abc" gives "abc" and a bare "Bearer " gives nothing.
// Only these two spellings match; another scheme or a missing header yields an empty token, which
// check_admin then has to judge.
std::string bearer(const Req& req) {
  const std::string header = req.header("Authorization");
  if (header.size() > 7 && (header.rfind("Bearer ", 0) == 0 || header.rfind("bearer ", 0) == 0)) {
    return header.substr(7);
  }
  return {};
}

}  // namespace

// Keeps plain pointers, so both objects must outlive this Api. The notifications pointer also
// serves note_share_event, which records share events through it.
void Api::attach_support(SupportMessages& support, Notifications& notifications) {
  support_ = &support;
  notifications_ = &notifications;
}

SupportMessages& Api::support() {
  if (!support_) throw DomainError(ErrorKind::not_implemented, "This feature is not available on this server yet");
  return *support_;
}

void Api::admin_public_key(const Req&, Res& res) {
  const auto& key = support().public_key();
  // A server without a support key still answers with the same three fields, so clients test
  // configured and need not handle an error.
  if (!key) {
    send_json(res, {{"configured", false}, {"classical_public_key", ""}, {"pq_public_key", ""}});
    return;
  }
  send_json(res, {{"configured", true},
                  {"classical_public_key", key->classical_public_key},
                  {"pq_public_key", key->pq_public_key}});
}

void Api::list_threads(const Req& req, Res& res) {
  const Principal p = auth(req);
  json list = json::array();
  const auto threads = support().list(p.user_id, req.param("state"), limit_param(req, SupportMessages::kDefaultLimit));
  for (const auto& t : threads) list.push_back(thread_json(t, SupportSide::user));
  send_json(res, list);
}

void Api::create_thread(const Req& req, Res& res) {
  const Principal p = auth(req);
  const json b = body(req);
  NewThread in;
  in.subject = required_string(b, "subject");
  in.body_md = required_string(b, "body_md");
  in.topic = optional_string(b, "topic").value_or("support");
  // The client supplies the envelopes for both sides at creation, and both are required: without
  // the admin one the support team could not open the thread. The answer returns only the user's.
  in.user_envelope = read_envelope(b, "user_envelope");
  in.admin_envelope = read_envelope(b, "admin_envelope");
  send_json(res, thread_json(support().create(p.user_id, in), SupportSide::user), 201);
}

void Api::get_thread(const Req& req, Res& res) {
  const Principal p = auth(req);
  send_json(res, thread_detail_json(support().open(p.user_id, req.matches[1]), SupportSide::user));
}

void Api::delete_thread(const Req& req, Res& res) {
  const Principal p = auth(req);
  support().remove(p.user_id, req.matches[1]);
  send_no_content(res);
}

void Api::reply_thread(const Req& req, Res& res) {
  const Principal p = auth(req);
  const json b = body(req);
  send_json(res, message_json(support().reply(p.user_id, req.matches[1], required_string(b, "body_md"))), 201);
}

void Api::admin_list_threads(const Req& req, Res& res) {
  // The result is not used, so a refusal has to arrive as an exception. The check must stay ahead
  // of every read of the store.
  support().check_admin(bearer(req));
  json list = json::array();
  const auto threads = support().admin_list(req.param("state"), limit_param(req, SupportMessages::kDefaultLimit));
  for (const auto& t : threads) list.push_back(thread_json(t, SupportSide::admin));
  send_json(res, list);
}

void Api::admin_get_thread(const Req& req, Res& res) {
  support().check_admin(bearer(req));
  send_json(res, thread_detail_json(support().admin_open(req.matches[1]), SupportSide::admin));
}

void Api::admin_reply_thread(const Req& req, Res& res) {
  // The token is checked before the body is parsed, so a caller without one learns nothing about
  // whether the body was well formed.
  support().check_admin(bearer(req));
  const json b = body(req);
  // No user id is passed, as the team may answer any thread. The label is optional and is shown to
  // the user as sender_label in the message.
  const auto m = support().admin_reply(req.matches[1], required_string(b, "body_md"),
                                       optional_string(b, "sender_label").value_or(""));
  send_json(res, message_json(m), 201);
}

}  // namespace cbn::svc::http
