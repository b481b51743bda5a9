/*
 * Carries conversations between users and the support team, checking the shape and size of sealed
 * texts before they reach the store. User calls pass `SupportSide::user` with the user's id;
 * support calls pass `SupportSide::admin` with an empty id, so their caller must have passed
 * `check_admin` first. Both reply paths load the thread and meet in `add`, which applies the
 * closed-thread rule and the message limit. The key file reader is a separate function that
 * depends on none of this state.
 */
#include "domain/support_messages.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/base64.h"
#include "domain/errors.h"
#include "domain/validate.h"
#include "util/crypto.h"
#include "util/ids.h"

namespace cbn::svc {

namespace {

// Sealed sizes: a 12-byte IV and a 16-byte tag around the UTF-8 text. A
// subject is at most 160 characters and a body 8000, up to four bytes each.
constexpr std::size_t kSealedOverhead = 28;
// Works out at 668 bytes: 28 of overhead and 640 of text. Sealed characters cannot be counted
// here, so the limit is on decoded bytes, and a plain ASCII subject can run past 160 characters
// without being refused.
constexpr std::size_t kMaxSubjectBytes = kSealedOverhead + 160 * 4;
constexpr std::size_t kMaxBodyBytes = kSealedOverhead + 8000 * 4;
constexpr std::size_t kMaxSenderLabelBytes = 80;

DomainError thread_not_found() { return not_found(SupportMessages::kThreadNotFound); }

// The 60 bytes are a 32-byte key plus the 28 of overhead; 32 is the size of an X25519 public key
// and 1088 that of an ML-KEM-768 ciphertext. `name` is put before the field so that an error tells
// which envelope is wrong.
void check_envelope(const std::string& name, const ThreadEnvelopeRecord& e) {
  validate::base64_exact(name + ".wrapped_dek", e.wrapped_dek, 60);
  validate::base64_exact(name + ".eph_classical", e.eph_classical, 32);
  validate::base64_exact(name + ".eph_pq", e.eph_pq, 1088);
}

// The minimum of 29 bytes demands at least one byte of text: a sealed empty message is 28 bytes
// long and is refused.
void check_body(const std::string& body_md) {
  validate::base64_range("body_md", body_md, kSealedOverhead + 1, kMaxBodyBytes);
}

// An empty state means the same as "all". Other words, "Unread" with a capital among them, are
// refused rather than ignored.
bool unread_only(const std::string& state) {
  if (state.empty() || state == "all") return false;
  if (state == "unread") return true;
  throw bad_request("state must be all or unread");
}

// Zero is an error and does not select `kDefaultLimit`; a caller that wants the default has to
// pass it.
std::size_t checked_limit(std::size_t limit) {
  if (limit == 0 || limit > SupportMessages::kMaxLimit) throw bad_request("limit must be between 1 and 100");
  return limit;
}

// Binds both sides, because `add` asks it for user and support replies alike.
bool can_reply(const SupportThreadRecord& t) { return t.kind != "announcement" && t.status != "closed"; }

}  // namespace

std::vector<SupportThreadRecord> SupportMessages::list(const std::string& user_id, const std::string& state,
                                                       std::size_t limit) {
  return store_.list_threads(SupportSide::user, user_id, unread_only(state), checked_limit(limit));
}

SupportThreadRecord SupportMessages::create(const std::string& user_id, const NewThread& in) {
  // Without a configured public key no thread is accepted, whatever the request holds, so this
  // comes before the checks of its fields.
  if (!config_.public_key) throw DomainError(ErrorKind::conflict, kUnavailable, "support_unavailable");
  validate::base64_range("subject", in.subject, kSealedOverhead + 1, kMaxSubjectBytes);
  check_body(in.body_md);
  if (in.topic != "support" && in.topic != "sales" && in.topic != "feedback") {
    throw bad_request("topic must be support, sales or feedback");
  }
  check_envelope("user_envelope", in.user_envelope);
  check_envelope("admin_envelope", in.admin_envelope);
  if (store_.count_user_threads(user_id) >= kMaxThreadsPerUser) {
    throw DomainError(ErrorKind::too_many, "You have reached the limit of conversations with support",
                      "too_many_threads");
  }
  // One clock reading serves the thread and its first message, so the thread's last-message time
  // equals that message's own time.
  const std::int64_t now = clock_.now_us();
  SupportThreadRecord t;
  t.id = new_uuid();
  t.user_id = user_id;
  t.topic = in.topic;
  t.subject = in.subject;
  t.user_envelope = in.user_envelope;
  t.admin_envelope = in.admin_envelope;
  t.created_us = now;
  t.last_message_us = now;
  SupportMessageRecord first;
  first.id = new_uuid();
  first.thread_id = t.id;
  first.sender = "user";
  first.body_md = in.body_md;
  first.created_us = now;
  // The thread and its first message go to the store in one call. A false result is answered as a
  // vanished account, not as a conflict.
  if (!store_.create_thread(t, first)) throw DomainError(ErrorKind::unauthorized, texts::kAccountGone, "auth_required");
  // Filled in for the caller after the store call; the preview is the sealed body, not readable
  // text.
  t.preview = in.body_md;
  return t;
}

SupportThreadRecord SupportMessages::open(const std::string& user_id, const std::string& thread_id) {
  if (!is_uuid(thread_id)) throw thread_not_found();
  auto t = store_.read_thread(SupportSide::user, user_id, thread_id);
  if (!t) throw thread_not_found();
  return *t;
}

// Expects a thread already loaded for the right side and a body already checked, and tests neither
// itself. The reply rule is judged on the record as the caller loaded it.
SupportMessageRecord SupportMessages::add(const SupportThreadRecord& t, const std::string& sender,
                                          const std::string& body_md, const std::string& sender_label) {
  if (!can_reply(t)) {
    throw DomainError(ErrorKind::conflict, "This conversation cannot be answered", "thread_closed");
  }
  SupportMessageRecord m;
  m.id = new_uuid();
  m.thread_id = t.id;
  m.sender = sender;
  m.sender_label = sender_label;
  m.body_md = body_md;
  m.created_us = clock_.now_us();
  // The limit of 500 travels with the message and the store decides; false is reported as a full
  // thread.
  if (!store_.add_message(m, kMaxMessagesPerThread)) {
    throw DomainError(ErrorKind::too_many, "This conversation is too long; please start a new one",
                      "too_many_messages");
  }
  return m;
}

SupportMessageRecord SupportMessages::reply(const std::string& user_id, const std::string& thread_id,
                                            const std::string& body_md) {
  if (!is_uuid(thread_id)) throw thread_not_found();
  check_body(body_md);
  auto t = store_.find_thread(SupportSide::user, user_id, thread_id);
  if (!t) throw thread_not_found();
  return add(*t, "user", body_md, "");
}

void SupportMessages::remove(const std::string& user_id, const std::string& thread_id) {
  // A malformed id ends the test early, so the store is not asked and the answer equals that for
  // an unknown thread.
  if (!is_uuid(thread_id) || !store_.hide_thread(user_id, thread_id)) throw thread_not_found();
}

void SupportMessages::check_admin(const std::string& token) const {
  // An unset digest closes the support side before the token is looked at, so there is no token
  // that could match an empty setting.
  if (config_.admin_token_sha256.empty()) {
    throw DomainError(ErrorKind::not_found, "Support administration is not enabled on this server", "not_found");
  }
  // The digests are compared as hex text, so the setting must be in the lower-case form. The
  // comparison takes constant time, so its duration does not tell how much of the digest matched.
  if (token.empty() || !constant_time_equal(sha256_hex(token), config_.admin_token_sha256)) {
    throw DomainError(ErrorKind::unauthorized, texts::kInvalidToken, "invalid_token");
  }
}

std::vector<SupportThreadRecord> SupportMessages::admin_list(const std::string& state, std::size_t limit) {
  return store_.list_threads(SupportSide::admin, "", unread_only(state), checked_limit(limit));
}

SupportThreadRecord SupportMessages::admin_open(const std::string& thread_id) {
  if (!is_uuid(thread_id)) throw thread_not_found();
  auto t = store_.read_thread(SupportSide::admin, "", thread_id);
  if (!t) throw thread_not_found();
  return *t;
}

SupportMessageRecord SupportMessages::admin_reply(const std::string& thread_id, const std::string& body_md,
                                                  const std::string& sender_label) {
  if (!is_uuid(thread_id)) throw thread_not_found();
  check_body(body_md);
  // Unlike the body, the label is readable text, so its bytes and control characters can be
  // checked. It may be empty, as it is for a user's own replies.
  validate::plain_text("sender_label", sender_label, kMaxSenderLabelBytes, true);
  auto t = store_.find_thread(SupportSide::admin, "", thread_id);
  if (!t) throw thread_not_found();
  return add(*t, "admin", body_md, sender_label);
}

SupportPublicKey read_support_public_key(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read the support public key file " + path);
  std::stringstream text;
  text << in.rdbuf();
  // The `false` turns off parse exceptions: broken JSON gives a discarded value, which is not an
  // object. Both keys then stay empty and fail the length test below, just as when the fields are
  // missing.
  const auto j = nlohmann::json::parse(text.str(), nullptr, false);
  // Tested before the public fields because a file holding both kinds of key would otherwise pass,
  // as the length test ignores extra fields.
  if (j.is_object() && (j.contains("classical_private_key") || j.contains("pq_private_key"))) {
    throw std::runtime_error(path + " holds a private key; give the service the public key file only");
  }
  SupportPublicKey key;
  if (j.is_object()) {
    key.classical_public_key = j.value("classical_public_key", "");
    key.pq_public_key = j.value("pq_public_key", "");
  }
  const auto classical = base64_decode(key.classical_public_key);
  const auto pq = base64_decode(key.pq_public_key);
  // 1184 bytes is an ML-KEM-768 public key, unlike the 1088 of the ciphertext in an envelope. The
  // decoded bytes serve this test; the caller gets the Base64 text.
  if (!classical || classical->size() != 32 || !pq || pq->size() != 1184) {
    throw std::runtime_error(path +
                             " is not a support public key file (classical_public_key: 32 bytes, pq_public_key: "
                             "1184 bytes, standard Base64)");
  }
  return key;
}

}  // namespace cbn::svc
