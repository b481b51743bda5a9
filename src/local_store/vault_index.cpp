/*
 * Loads and saves the vault index and binds its records to a key kept in the user's local
 * directory. A write stamps a copy of the index with one HMAC per record and replaces the file
 * atomically; a read does not check those MACs. Reading may also finish an interrupted rotation,
 * so a caller holds the index lock from read_index through write_index.
 */
#include "local_store/vault_index.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "common/base64.h"
#include "common/hex.h"
#include "local_store/file_access.h"
#include "local_store/ids.h"
#include "local_store/layout.h"
#include "local_store/record_json.h"
#include "local_store/rotation_recovery.h"

namespace cbn::local_store {

Result<VaultIndex> read_index(const AppHandle& app) {
  CBN_ASSIGN_OR_RETURN(auto dir, vaults_dir(app));
  // A password change cut short between its two renames is finished before
  // anyone reads, so no command works on (and later overwrites) a stale index.
  recover_interrupted_rotation_locked(app);
  const auto path = dir / "index.json";
  // A failed look at the file is returned as an error, so that it cannot pass for an empty index.
  CBN_ASSIGN_OR_RETURN(const bool present, exists_strict(app.fs(), path));
  if (!present) return VaultIndex{};
  CBN_ASSIGN_OR_RETURN(auto text, read_text(app.fs(), path));
  return parse_vault_index(text);
}

Result<void> write_index(const AppHandle& app, const VaultIndex& index) {
  CBN_ASSIGN_OR_RETURN(auto stamped, stamp_index_for_write(app, index));
  CBN_ASSIGN_OR_RETURN(auto dir, vaults_dir(app));
  return write_bytes_atomic(app.fs(), dir / "index.json", serialize_vault_index(stamped));
}

Result<VaultIndex> stamp_index_for_write(const AppHandle& app, const VaultIndex& index) {
  CBN_ASSIGN_OR_RETURN(auto key, load_or_create_mac_key(app));
  // Works on a copy, so the caller's index keeps its colours and old MACs.
  VaultIndex copy = index;
  for (auto& meta : copy.vaults) {
    meta.vault_color.reset();
    meta.entry_mac = compute_entry_mac(key, meta);
  }
  return copy;
}

Result<std::vector<std::uint8_t>> load_or_create_mac_key(const AppHandle& app) {
  CBN_ASSIGN_OR_RETURN(auto dir, local_dir(app));
  const auto path = dir / "index_mac_key.json";
  CBN_ASSIGN_OR_RETURN(const bool has_key, exists_strict(app.fs(), path));
  if (!has_key) {
    // Two UUIDs of 16 bytes make a 32-byte key, stored as 64 hex digits.
    const auto a = new_uuid_v4_bytes();
    const auto b = new_uuid_v4_bytes();
    std::vector<std::uint8_t> key(a.begin(), a.end());
    key.insert(key.end(), b.begin(), b.end());
    // write_bytes_atomic creates every file private to the user.
    CBN_TRY(write_bytes_atomic(app.fs(), path, serialize_mac_key_file({cbn::hex_encode(key)})));
    return key;
  }
  CBN_ASSIGN_OR_RETURN(auto text, read_text(app.fs(), path));
  CBN_ASSIGN_OR_RETURN(auto file, parse_mac_key_file(text));
  auto key = cbn::hex_decode(file.mac_key);
  if (!key) return LocalStoreError::absent(std::string(texts::kBadMacKeyHex));
  return std::move(*key);
}

// Covers id, title and the three key fields. Changing their order or the separator would
// invalidate every stored MAC; the other fields can change without affecting it.
std::string compute_entry_mac(const std::vector<std::uint8_t>& key, const LocalVaultMeta& meta) {
  std::string message;
  message.reserve(meta.id.size() + meta.title_encrypted.size() + meta.eph_classical_public.size() +
                  meta.eph_pq_ciphertext.size() + meta.wrapped_dek.size() + 4);
  message.append(meta.id).append("|").append(meta.title_encrypted).append("|").append(meta.eph_classical_public);
  message.append("|").append(meta.eph_pq_ciphertext).append("|").append(meta.wrapped_dek);
  // An empty vector may give a null pointer, which HMAC does not take as a key of length zero.
  static const std::uint8_t kNoKey = 0;
  unsigned char tag[EVP_MAX_MD_SIZE];
  unsigned int tag_len = 0;
  HMAC(EVP_sha256(), key.empty() ? &kNoKey : key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), tag, &tag_len);
  return cbn::base64_encode(std::span<const std::uint8_t>(tag, tag_len));
}

}  // namespace cbn::local_store
