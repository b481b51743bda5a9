/*
 * Declares the plain data records that pass between the store's files, its commands and their
 * callers. The file records are default-constructed and then filled field by field, so a member's
 * initializer is what remains when an optional key is missing from the input. Records with a
 * to_json build their own reply, and the order of keys there is set in the function body, not
 * derived from the struct. A change to a member list therefore has to be repeated in the code that
 * reads, writes and answers that record.
 */
#pragma once
// The records the store keeps in its files and answers to the page. Field
// order is the order of the stored and answered JSON keys.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace cbn::local_store {

// Command replies keep the record's key order, so they are ordered_json.
using Json = nlohmann::ordered_json;

struct LocalStoreConfig {
  // Unset means the default folder is in use. A value of only whitespace can be stored too, and it
  // counts as no override.
  std::optional<std::string> storage_dir_override;
  std::optional<std::string> active_username;
  bool operator==(const LocalStoreConfig&) const = default;
};

struct LocalStoreMeta {
  // Overwritten by the number in the file when a meta text is parsed, so 1 only stands for a
  // record built in code.
  std::uint32_t schema_version = 1;
  std::string last_migrated_at;
  bool operator==(const LocalStoreMeta&) const = default;
};

std::string default_vault_sharing_mode();     // "private"
std::string default_vault_encryption_mode();  // "standard"

struct LocalVaultMeta {
  std::string id;
  std::string title_encrypted;
  std::string eph_classical_public;
  std::string eph_pq_ciphertext;
  std::string wrapped_dek;
  std::optional<std::string> vault_color;
  std::optional<std::string> vault_note_encrypted;
  // These defaults are what an entry without the two mode keys ends up with, so changing them
  // changes how such entries read.
  std::string vault_sharing_mode = default_vault_sharing_mode();
  std::string vault_encryption_mode = default_vault_encryption_mode();
  std::uint32_t max_versions = 0;
  std::string created_at;
  std::string updated_at;
  // Unset when the entry carries no MAC. It is the one member that the array form may leave out.
  std::optional<std::string> entry_mac;

  // Compares all members, entry_mac included, so two entries that differ only in their MAC are
  // unequal.
  bool operator==(const LocalVaultMeta&) const = default;
  Json to_json() const;
};

struct VaultIndex {
  std::vector<LocalVaultMeta> vaults;
  bool operator==(const VaultIndex&) const = default;
};

struct IndexMacKeyFile {
  std::string mac_key;  // hex
};

enum class VaultIntegrityResult { Ok, MissingMac, Tampered, NotFound };
// "ok", "missing_mac", "tampered", "not_found"
std::string to_string(VaultIntegrityResult result);
Json to_json(VaultIntegrityResult result);

// The zeros are only starting values: a parsed record must supply all three numbers.
struct Argon2Params {
  std::uint32_t m_cost = 0;
  std::uint32_t t_cost = 0;
  std::uint32_t p_cost = 0;
  bool operator==(const Argon2Params&) const = default;
};

struct LocalProfile {
  std::string username;
  std::string argon2_salt;
  Argon2Params argon2_params;
  std::string classical_public_key;
  std::string pq_public_key;
  std::string classical_priv_encrypted;
  std::string pq_priv_encrypted;
  std::uint32_t key_version = 0;
  std::string created_at;

  bool operator==(const LocalProfile&) const = default;
  Json to_json() const;
};

// An object may leave out the note, but the array form needs all three elements, with null for no
// note.
struct RotatedVaultEntry {
  std::string id;
  std::string title_encrypted;
  std::optional<std::string> vault_note_encrypted;
};

struct LocalVaultStorageInfo {
  std::string id;
  std::string title_encrypted;
  std::uint32_t version_count = 0;
  // Wider than version_count, so sizes past 4 GiB do not wrap.
  std::uint64_t total_bytes = 0;
  Json to_json() const;
};

struct LocalStorageSummary {
  std::vector<LocalVaultStorageInfo> vaults;
  std::uint64_t total_bytes = 0;
  Json to_json() const;
};

struct LocalStorageDirInfo {
  std::string path;
  // False also when an override is stored but blank, because the command fills it from the
  // effective override.
  bool is_override = false;
  Json to_json() const;
};

// The optional arguments of update_local_vault_meta; none leaves a field alone.
struct VaultMetaUpdate {
  std::optional<std::string> vault_color;  // accepted, never stored
  std::optional<std::string> vault_note_encrypted;
  std::optional<std::string> vault_sharing_mode;
  std::optional<std::string> vault_encryption_mode;
  std::optional<std::uint32_t> max_versions;
  std::optional<std::string> title_encrypted;
  std::optional<std::string> eph_classical_public;
  std::optional<std::string> eph_pq_ciphertext;
  std::optional<std::string> wrapped_dek;
};

Json to_json(const std::vector<LocalVaultMeta>& vaults);

}  // namespace cbn::local_store
