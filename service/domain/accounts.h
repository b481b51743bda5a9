#pragma once
// Accounts and sessions: registration, sign-in, token renewal, profile, key
// bundle and account settings.
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "domain/credential_rotation.h"
#include "domain/login_limiter.h"
#include "domain/rate_window.h"
#include "store/metadata_store.h"
#include "store/object_store.h"
#include "util/clock.h"

namespace cbn::svc {

struct AccountsConfig {
  std::int64_t access_ttl_s = 15 * 60;
  std::int64_t refresh_ttl_s = 30 * 24 * 60 * 60;
  // The auth token is already an Argon2id output; this only keeps a stolen
  // database from being a list of working tokens.
  unsigned hash_iterations = 20000;
  LoginLimits login_limits;
  // Where several instances count failed sign-ins together; null: in memory.
  LoginFailureStore* shared_login_failures = nullptr;
  // New accounts per client address.
  RateWindow registrations_per_address{10, 60 * 60};
  // Where several instances count registrations together; null: in memory.
  RateEventStore* shared_rate_events = nullptr;
};

struct RegisterInput {
  std::string username;
  std::string auth_token;
  KeyBundle keys;
};

struct SaltAnswer {
  std::string argon2_salt;
  Argon2Params argon2_params;
};

// What a deletion carries to show the account holder is at the keyboard:
// the auth token derived from the typed password, or, for an account that
// has no password, a proof of a fresh sign-in with its provider.
struct DeletionProof {
  std::string auth_token;
  std::string reauth_code;
};

// Whether a fresh-sign-in code is valid for that account (and uses it up).
using ReauthCheck = std::function<bool(const std::string& user_id, const std::string& code)>;

struct SessionTokens {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_in_s = 0;
  KeyBundle keys;
};

class Accounts {
 public:
  Accounts(MetadataStore& meta, ObjectStore& objects, const Clock& clock, std::string server_secret,
           AccountsConfig config);

  // Unknown names get a stable made-up salt, so the answer says nothing
  // about which names exist.
  SaltAnswer salt(const std::string& username);
  // Throws too_many once the address made its limit of accounts.
  std::string register_user(const RegisterInput& input, const std::string& address);
  SessionTokens login(const std::string& username, const std::string& auth_token, const std::string& address);
  // A new access token; the refresh token itself stays.
  std::pair<std::string, std::int64_t> refresh(const std::string& refresh_token);
  // Ends a session: its refresh token (and its access token, when given) no
  // longer work. Holding the token is the right to end it, so an unknown or
  // expired one is no error and says nothing.
  void log_out(const std::string& refresh_token, const std::string& access_token);
  // A new session for an account whose owner has proved themselves another
  // way (a federated sign-in).
  SessionTokens issue_session(const std::string& user_id);
  // Throws unauthorized for a missing, unknown or expired token.
  Principal authenticate(const std::string& access_token);
  // For an event loop that looks access tokens up itself: a channel to ask
  // on (none when the store answers at once), and what to ask for a token.
  std::unique_ptr<TokenChannel> open_token_channel() { return meta_.open_token_channel(); }
  TokenChannel::Ask access_ask(const std::string& access_token) const;

  UserRecord profile(const std::string& user_id);
  UserRecord update_profile(const std::string& user_id, const ProfileUpdate& update);
  // Removes the account and everything it owns, once the proof holds.
  // Failed proofs count against the sign-in limits of the name and address.
  void delete_account(const std::string& user_id, const DeletionProof& proof, const std::string& address);
  // Accounts without a password (federated sign-in) are proven through this
  // check; until one is set their deletion is refused.
  void set_reauth_check(ReauthCheck check) { reauth_ = std::move(check); }
  // Runs before the account's records go, for data other stores keep.
  void on_account_deleted(std::function<void(const std::string& user_id)> step) {
    deletion_steps_.push_back(std::move(step));
  }

  nlohmann::json settings(const std::string& user_id);
  nlohmann::json update_settings(const std::string& user_id, const nlohmann::json& patch);

  // Password change (credential_rotation.cpp). The commit answers the new
  // tokens of the calling session; every other session ends.
  RotationManifestRecord rotation_manifest(const std::string& user_id);
  SessionTokens rotate_credentials(const std::string& user_id, const RotationInput& input);

 private:
  std::string hash_auth_token(const std::string& auth_token) const;
  bool verify_auth_token(const std::string& stored, const std::string& auth_token) const;
  bool proves_account_holder(const UserRecord& user, const DeletionProof& proof) const;
  // A new random token; its hash goes into `out`.
  std::string make_token(const std::string& user_id, TokenKind kind, std::int64_t ttl_s, std::vector<NewToken>& out);

  MetadataStore& meta_;
  ObjectStore& objects_;
  const Clock& clock_;
  std::string secret_;
  AccountsConfig config_;
  LoginLimiter limiter_;
  RateLimiter registrations_;
  std::string dummy_hash_;  // verified against when the name is unknown, so timing matches
  ReauthCheck reauth_;
  std::vector<std::function<void(const std::string&)>> deletion_steps_;
};

}  // namespace cbn::svc
