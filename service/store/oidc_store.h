#pragma once
// Federated sign-in: the link from a provider's subject to an account, the
// sign-ins in flight at a provider, and the one-time desktop handoff codes.
#include <cstdint>
#include <optional>
#include <string>

#include "store/records.h"

namespace cbn::svc {

// One sign-in sent to a provider and not yet back. Looked up by the hash of
// the `state` the provider returns; taken out on first use.
struct OidcFlowRecord {
  std::string state_hash;
  std::string provider;
  std::string nonce;
  std::string code_verifier;  // PKCE, sent to the provider's token endpoint only
  // Browser road: the random value the web app keeps in session storage.
  std::optional<std::string> client_state;
  // Desktop road: the loopback address and the hex SHA-256 of the verifier
  // that the page holds.
  std::optional<std::string> return_to;
  std::optional<std::string> handoff_challenge;
  std::int64_t expires_us = 0;
};

struct OidcHandoffRecord {
  std::string code_hash;
  std::string user_id;
  std::string challenge;
  bool enrol = false;
  std::int64_t expires_us = 0;
};

struct FederatedAccount {
  std::string user_id;
  std::string provider;
  bool pending_enrolment = true;
  std::int64_t last_sign_in_us = 0;
};

enum class EnrolOutcome { enrolled, not_pending, username_taken };

class OidcStore {
 public:
  virtual ~OidcStore() = default;

  virtual void create_flow(const OidcFlowRecord& flow) = 0;
  // Removes the flow whatever its age; answers it only when it has not expired.
  virtual std::optional<OidcFlowRecord> take_flow(const std::string& state_hash, std::int64_t now_us) = 0;

  // The account of a provider's subject, its last sign-in set to now. A new
  // subject gets `placeholder` (no password, no keys) and a pending link; of
  // two first sign-ins at once, both end on the same account.
  virtual FederatedAccount sign_in_federated(const std::string& provider, const std::string& subject,
                                             const UserRecord& placeholder, std::int64_t now_us) = 0;
  virtual std::optional<FederatedAccount> federated_account(const std::string& user_id) = 0;
  // Names the account and stores its keys, only while it is still pending.
  virtual EnrolOutcome enrol(const std::string& user_id, const std::string& username, const KeyBundle& keys) = 0;

  virtual void create_handoff(const OidcHandoffRecord& handoff) = 0;
  // Removes the code whatever happens next, so it serves once.
  virtual std::optional<OidcHandoffRecord> take_handoff(const std::string& code_hash, std::int64_t now_us) = 0;
};

}  // namespace cbn::svc
