#pragma once
// What the PostgreSQL back end does not keep yet: sign-on flows and feedback.
// Each call refuses with StoreFeatureMissing, which the service answers as
// "not available on this server", so nothing half-works against two databases.
#include "store/feedback_store.h"
#include "store/metadata_store.h"
#include "store/oidc_store.h"

namespace cbn::svc {

class UnavailableSideStores final : public FeedbackStore, public OidcStore {
 public:
  void add_feedback(const FeedbackRecord&) override { missing(); }
  std::vector<std::string> delete_feedback_of_user(const std::string&) override { return {}; }

  void create_flow(const OidcFlowRecord&) override { missing(); }
  std::optional<OidcFlowRecord> take_flow(const std::string&, std::int64_t) override { missing(); }
  FederatedAccount sign_in_federated(const std::string&, const std::string&, const UserRecord&, std::int64_t) override {
    missing();
  }
  // Every account is a password account here.
  std::optional<FederatedAccount> federated_account(const std::string&) override { return std::nullopt; }
  EnrolOutcome enrol(const std::string&, const std::string&, const KeyBundle&) override { missing(); }
  void create_handoff(const OidcHandoffRecord&) override { missing(); }
  std::optional<OidcHandoffRecord> take_handoff(const std::string&, std::int64_t) override { missing(); }

 private:
  [[noreturn]] static void missing() { throw StoreFeatureMissing("not kept by the PostgreSQL back end yet"); }
};

}  // namespace cbn::svc
