#pragma once
// Support conversations. Every thread has its own key, which the user's
// client seals for the user and for the support team; the service keeps the
// two envelopes, the sealed subject and the sealed bodies as given and can
// open none of them. The support team's public keys are a setting; their
// private keys never reach the service.
#include <optional>
#include <string>
#include <vector>

#include "store/support_store.h"
#include "util/clock.h"

namespace cbn::svc {

struct SupportPublicKey {
  std::string classical_public_key;  // X25519, Base64
  std::string pq_public_key;         // ML-KEM-768, Base64
};

struct SupportConfig {
  std::optional<SupportPublicKey> public_key;
  // Lower-case hex SHA-256 of the support team's access token; without it
  // the support side's rows are closed.
  std::string admin_token_sha256;
};

struct NewThread {
  std::string subject;
  std::string body_md;
  std::string topic;
  ThreadEnvelopeRecord user_envelope;
  ThreadEnvelopeRecord admin_envelope;
};

class SupportMessages {
 public:
  static constexpr std::size_t kDefaultLimit = 50;
  static constexpr std::size_t kMaxLimit = 100;
  static constexpr std::int64_t kMaxThreadsPerUser = 200;
  static constexpr std::int64_t kMaxMessagesPerThread = 500;

  SupportMessages(SupportStore& store, const Clock& clock, SupportConfig config)
      : store_(store), clock_(clock), config_(std::move(config)) {}

  const std::optional<SupportPublicKey>& public_key() const { return config_.public_key; }

  // The user's side.
  std::vector<SupportThreadRecord> list(const std::string& user_id, const std::string& state, std::size_t limit);
  SupportThreadRecord create(const std::string& user_id, const NewThread& thread);
  SupportThreadRecord open(const std::string& user_id, const std::string& thread_id);
  SupportMessageRecord reply(const std::string& user_id, const std::string& thread_id, const std::string& body_md);
  void remove(const std::string& user_id, const std::string& thread_id);

  // The support team's side, after `check_admin`.
  void check_admin(const std::string& token) const;
  std::vector<SupportThreadRecord> admin_list(const std::string& state, std::size_t limit);
  SupportThreadRecord admin_open(const std::string& thread_id);
  SupportMessageRecord admin_reply(const std::string& thread_id, const std::string& body_md,
                                   const std::string& sender_label);

  // Texts the handlers and tests share.
  static constexpr const char* kThreadNotFound = "Conversation not found";
  static constexpr const char* kUnavailable = "Support messaging is unavailable right now. Please try again later.";

 private:
  SupportMessageRecord add(const SupportThreadRecord& thread, const std::string& sender, const std::string& body_md,
                           const std::string& sender_label);
  SupportStore& store_;
  const Clock& clock_;
  SupportConfig config_;
};

// Reads and checks the public key file the support tool writes:
// {"classical_public_key": ..., "pq_public_key": ...}. Throws
// std::runtime_error naming the file when it is not one.
SupportPublicKey read_support_public_key(const std::string& path);

}  // namespace cbn::svc
