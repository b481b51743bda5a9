#pragma once
// Single sign-on: this service as an OpenID Connect relying party
// (authorization code flow with PKCE), the two roads back to the web app
// (tokens in the callback fragment for a browser, a one-time handoff code
// for the desktop's loopback listener) and the enrolment of a new federated
// account.
#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "domain/accounts.h"
#include "domain/oidc_fetch.h"
#include "store/oidc_store.h"
#include "util/clock.h"

namespace cbn::svc {

struct OidcProviderConfig {
  std::string id;  // in the start address; lower-case letters, digits and "-"
  std::string display_name;
  std::string issuer;
  std::string client_id;
  std::string client_secret;  // empty for a public client; never logged
};

struct OidcConfig {
  std::vector<OidcProviderConfig> providers;
  // How browsers reach this service (scheme://host[:port]); the provider
  // sends them back to {public_origin}/api/oidc/{id}/callback.
  std::string public_origin;
  std::int64_t flow_ttl_s = 10 * 60;
  std::int64_t handoff_ttl_s = 60;
};

struct OidcStartRequest {
  std::optional<std::string> client_state;       // browser road
  std::optional<std::string> return_to;          // desktop road
  std::optional<std::string> handoff_challenge;  // desktop road
};

struct HandoffAnswer {
  SessionTokens tokens;
  bool enrol = false;
};

struct EnrolInput {
  std::string username;
  KeyBundle keys;
};

// How long a provider sign-in stands in for the password a federated
// account does not have (see federated_reproof below).
inline constexpr std::int64_t kFederatedReproofWindowS = 10 * 60;

class Oidc {
 public:
  Oidc(OidcStore& store, Accounts& accounts, const Clock& clock, OidcFetch& fetch, OidcConfig config);

  const std::vector<OidcProviderConfig>& providers() const { return config_.providers; }
  // Used when no public origin is configured: the address the service bound.
  void set_default_public_origin(const std::string& origin);

  // The provider's authorization address for a new sign-in (or, when the
  // provider cannot be reached, the way back with the reason). Throws
  // bad_request for a start that could not come back safely (no client
  // state, a return address other than the loopback callback, a desktop
  // start without its challenge) and not_found for an unknown provider.
  std::string start(const std::string& provider_id, const OidcStartRequest& request);
  // Where the browser goes after the provider sent it back: the web app's
  // callback with tokens, the loopback listener with a handoff code, or an
  // error (the sign-in page, or the loopback listener with `sso_error`).
  std::string finish(const std::string& provider_id, const std::optional<std::string>& code,
                     const std::optional<std::string>& state, const std::optional<std::string>& error);
  // One use, within its lifetime, and only with the verifier whose hash the
  // desktop start carried.
  HandoffAnswer redeem_handoff(const std::string& code, const std::string& code_verifier);
  // Refused unless the account is federated and still pending enrolment.
  std::string enrol(const std::string& user_id, const EnrolInput& input);

 private:
  struct Discovery {
    std::string issuer;
    std::string authorization_endpoint;
    std::string token_endpoint;
    std::string jwks_uri;
    nlohmann::json jwks;
    std::int64_t fetched_s = 0;
  };
  const OidcProviderConfig& provider(const std::string& id) const;
  Discovery discovery(const OidcProviderConfig& p, bool fresh_keys);
  std::string redirect_uri(const OidcProviderConfig& p) const;
  // The verified subject of the code the provider sent back.
  std::string exchange(const OidcProviderConfig& p, const OidcFlowRecord& flow, const std::string& code);

  OidcStore& store_;
  Accounts& accounts_;
  const Clock& clock_;
  OidcFetch& fetch_;
  OidcConfig config_;
  mutable std::mutex mutex_;  // guards discovered_ and the default origin
  std::map<std::string, Discovery> discovered_;
};

// The rule for a federated account's password change and deletion: it has
// no auth token, so the proof those requests ask for cannot be the auth
// token. For such an account the proof is a sign-in through its provider
// within the last kFederatedReproofWindowS seconds, and a credentials
// rotation must never give it an auth token (that would open a password
// sign-in the provider never vouched for). Answers true for a federated
// account whose proof holds (the caller then skips only the auth-token
// comparison and its new auth token), false for a password account (the
// caller checks its auth token as before); throws unauthorized for a
// federated account whose last provider sign-in is too old.
bool federated_reproof(OidcStore& store, const Clock& clock, const std::string& user_id);

// True only for "http://127.0.0.1:{port}/auth/callback" with a port of 1 to
// 65535 written without leading zeros.
bool is_loopback_callback(const std::string& address);

}  // namespace cbn::svc
