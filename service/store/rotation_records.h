#pragma once
// A password change: what the old master key protected, as stored, and the
// re-sealed values that replace it together.
#include <map>
#include <optional>
#include <set>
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
  // means another change came first. Empty for an account without a password
  // (NULL in the store), which stays so.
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

// A rotation must re-wrap what the account owns, each once: every vault (its
// note too, where it has one), then every file. The stores hand in what they
// own; nullopt means the rotation covers it.
inline std::optional<RotationResult> vault_coverage_fault(const CredentialRotationRecord& r,
                                                          const std::map<std::string, bool>& vault_has_note) {
  std::set<std::string> seen;
  for (const auto& v : r.vaults) {
    auto it = vault_has_note.find(v.id);
    if (it == vault_has_note.end()) return RotationResult::foreign_vault;
    if (it->second && !v.vault_note_encrypted) return RotationResult::incomplete;
    seen.insert(v.id);
  }
  if (seen.size() != vault_has_note.size()) return RotationResult::incomplete;
  return std::nullopt;
}

template <typename Meta>
std::optional<RotationResult> file_coverage_fault(const CredentialRotationRecord& r,
                                                  const std::map<std::string, Meta>& owned_files) {
  std::set<std::string> seen;
  for (const auto& f : r.attachments) {
    if (!owned_files.count(f.id)) return RotationResult::foreign_file;
    seen.insert(f.id);
  }
  if (seen.size() != owned_files.size()) return RotationResult::incomplete;
  return std::nullopt;
}

}  // namespace cbn::svc
