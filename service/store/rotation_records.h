#pragma once
// A password change: what the old master key protected, as stored, and the
// re-sealed values that replace it together.
#include <optional>
#include <string>
#include <vector>

#include "store/records.h"

namespace cbn::svc {

struct SealedVaultTexts {
  std::string id;
  std::string title_encrypted;
  std::optional<std::string> vault_note_encrypted;
};

struct SealedFileKey {
  std::string id;
  std::string vault_id;
  std::string encryption_meta_json;
};

// Read in one snapshot, so the lists match the key version.
struct RotationManifestRecord {
  KeyBundle keys;
  std::vector<SealedVaultTexts> vaults;
  std::vector<SealedFileKey> attachments;  // encrypted files only
};

struct RotatedFileKey {
  std::string id;
  std::string wrapped_key_b64;
};

struct CredentialRotationRecord {
  std::string user_id;
  // The stored hash the caller's proof was checked against; a different one
  // means another change came first.
  std::string proven_auth_hash;
  std::string new_auth_hash;
  std::string new_argon2_salt;
  Argon2Params new_argon2_params;
  std::string new_classical_priv_encrypted;
  std::string new_pq_priv_encrypted;
  std::int64_t new_key_version = 0;
  std::vector<SealedVaultTexts> vaults;
  std::vector<RotatedFileKey> attachments;
  // Replace every session of the user.
  std::vector<NewToken> new_tokens;
};

enum class RotationResult {
  done,
  account_gone,
  stale,          // the key version or the proof's hash moved on
  foreign_vault,  // names a vault that is not the user's
  foreign_file,   // names an attachment outside the user's vaults
  incomplete,     // leaves a vault, note or file key under the old key
};

}  // namespace cbn::svc
