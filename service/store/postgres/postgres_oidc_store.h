/*
 * Implements the OidcStore interface on one PostgreSQL pool, which must outlive the object.
 * create_flow stores what take_flow later consumes, sign_in_federated finds or creates the
 * account, and create_handoff stores what take_handoff consumes. A new account stays pending until
 * enrol gives it a name and keys.
 */
#pragma once
// Federated sign-in: flows, handoffs and federated accounts.
#include <string>

#include "store/oidc_store.h"
#include "store/postgres/database.h"

namespace cbn::svc {

class PostgresOidcStore final : public OidcStore {
 public:
  explicit PostgresOidcStore(pg::Pool& pool) : pool_(pool) {}

  void create_flow(const OidcFlowRecord& flow) override;
  std::optional<OidcFlowRecord> take_flow(const std::string& state_hash, std::int64_t now_us) override;
  FederatedAccount sign_in_federated(const std::string& provider, const std::string& subject,
                                     const UserRecord& placeholder, std::int64_t now_us) override;
  std::optional<FederatedAccount> federated_account(const std::string& user_id) override;
  EnrolOutcome enrol(const std::string& user_id, const std::string& username, const KeyBundle& keys) override;
  void create_handoff(const OidcHandoffRecord& handoff) override;
  std::optional<OidcHandoffRecord> take_handoff(const std::string& code_hash, std::int64_t now_us) override;

 private:
  pg::Pool& pool_;
};

}  // namespace cbn::svc
