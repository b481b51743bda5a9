// Password change: the client re-sealed everything under its new master key;
// the service checks the proof of the old password and that the change is
// whole, then swaps it in at once.
#include <set>

#include "domain/accounts.h"
#include "domain/errors.h"
#include "domain/validate.h"
#include "util/crypto.h"

namespace cbn::svc {

namespace {

constexpr std::size_t kMaxNoteBytes = 256 * 1024 / 4 * 3;
constexpr std::size_t kMaxRotatedItems = 100000;

constexpr const char* kWrongPassword = "Current password is incorrect";
constexpr const char* kChangedMeanwhile =
    "The account changed while the password was being changed. Nothing was changed; please try again.";

void check_input(const RotationInput& in) {
  validate::auth_token("current_auth_token", in.current_auth_token);
  validate::auth_token("new_auth_token", in.new_auth_token);
  validate::base64_range("new_argon2_salt", in.new_argon2_salt, 16, 64);
  validate::argon2_params(in.new_argon2_params);
  validate::base64_exact("new_classical_priv_encrypted", in.new_classical_priv_encrypted, 60);
  validate::base64_exact("new_pq_priv_encrypted", in.new_pq_priv_encrypted, 2428);
  if (in.vaults.size() > kMaxRotatedItems || in.attachments.size() > kMaxRotatedItems) {
    throw bad_request("Too many entries in one password change");
  }
  std::set<std::string> ids;
  for (const auto& v : in.vaults) {
    if (!ids.insert(v.id).second) throw bad_request("updated_vaults names vault " + v.id + " twice");
    validate::sealed_title("title_encrypted", v.title_encrypted);
    if (v.vault_note_encrypted)
      validate::base64_range("vault_note_encrypted", *v.vault_note_encrypted, 28, kMaxNoteBytes);
  }
  ids.clear();
  for (const auto& a : in.attachments) {
    if (!ids.insert(a.id).second) throw bad_request("updated_attachments names attachment " + a.id + " twice");
    validate::base64_exact("wrapped_key_b64", a.wrapped_key_b64, 60);
  }
}

}  // namespace

RotationManifestRecord Accounts::rotation_manifest(const std::string& user_id) {
  auto manifest = meta_.rotation_manifest(user_id);
  if (!manifest) throw not_found(texts::kAccountGone);
  return *manifest;
}

SessionTokens Accounts::rotate_credentials(const std::string& user_id, const RotationInput& in) {
  check_input(in);
  auto user = meta_.find_user(user_id);
  if (!user) throw not_found(texts::kAccountGone);
  // The proof is checked outside the write transaction (it is slow on
  // purpose); the commit then insists the hash is still the one checked.
  // An account that signs in with a provider has no password to prove: its
  // client opened the current keys with the passphrase, and the service asks
  // for a recent sign-in with the provider, the rule deletion uses. It stays
  // without a password afterwards, so the passphrase never becomes a sign-in.
  const bool federated = user->auth_hash.empty();
  if (federated) {
    // A sign-in that never finished setting up has no keys to re-seal.
    if (user->keys.classical_public_key.empty()) {
      throw DomainError(ErrorKind::conflict, "Finish setting up the account before changing its passphrase",
                        "not_enrolled");
    }
    if (!reauth_ || !reauth_(user_id, "")) {
      throw DomainError(ErrorKind::forbidden, texts::kReauthForPassphrase, "reauth_required");
    }
  } else if (!verify_auth_token(user->auth_hash, in.current_auth_token)) {
    throw DomainError(ErrorKind::forbidden, kWrongPassword, "wrong_password");
  }
  if (in.new_key_version != user->keys.key_version + 1) {
    throw DomainError(ErrorKind::conflict, kChangedMeanwhile, "stale_key_version");
  }

  CredentialRotationRecord r;
  r.user_id = user_id;
  r.proven_auth_hash = user->auth_hash;
  if (!federated) r.new_auth_hash = hash_auth_token(in.new_auth_token);
  r.new_argon2_salt = in.new_argon2_salt;
  r.new_argon2_params = in.new_argon2_params;
  r.new_classical_priv_encrypted = in.new_classical_priv_encrypted;
  r.new_pq_priv_encrypted = in.new_pq_priv_encrypted;
  r.new_key_version = in.new_key_version;
  r.vaults = in.vaults;
  r.attachments = in.attachments;
  SessionTokens out;
  out.access_token = make_token(user_id, TokenKind::access, config_.access_ttl_s, r.new_tokens);
  out.refresh_token = make_token(user_id, TokenKind::refresh, config_.refresh_ttl_s, r.new_tokens);
  out.expires_in_s = config_.access_ttl_s;

  switch (meta_.rotate_credentials(r)) {
    case RotationResult::done: break;
    case RotationResult::account_gone: throw not_found(texts::kAccountGone);
    case RotationResult::stale: throw DomainError(ErrorKind::conflict, kChangedMeanwhile, "stale_key_version");
    case RotationResult::foreign_vault: throw not_found(texts::kVaultNotFound);
    case RotationResult::foreign_file: throw not_found(texts::kAttachmentNotFound);
    case RotationResult::incomplete: throw DomainError(ErrorKind::conflict, kChangedMeanwhile, "rotation_incomplete");
  }
  out.keys = user->keys;
  out.keys.argon2_salt = r.new_argon2_salt;
  out.keys.argon2_params = r.new_argon2_params;
  out.keys.classical_priv_encrypted = r.new_classical_priv_encrypted;
  out.keys.pq_priv_encrypted = r.new_pq_priv_encrypted;
  out.keys.key_version = r.new_key_version;
  return out;
}

}  // namespace cbn::svc
