#pragma once
// Rows as the metadata store keeps them. Everything the client encrypted is
// an opaque string here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cbn::svc {

struct Argon2Params {
  std::uint32_t m_cost = 65536;
  std::uint32_t t_cost = 3;
  std::uint32_t p_cost = 4;
};

struct KeyBundle {
  std::string argon2_salt;
  Argon2Params argon2_params;
  std::string classical_public_key;
  std::string pq_public_key;
  std::string classical_priv_encrypted;
  std::string pq_priv_encrypted;
  std::int64_t key_version = 1;
};

struct UserRecord {
  std::string id;
  std::string username;
  std::string auth_hash;  // "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>"
  KeyBundle keys;
  std::string first_name;
  std::string last_name;
  std::string email;
  std::int64_t created_us = 0;
};

struct ProfileUpdate {
  std::string first_name;
  std::string last_name;
  std::string email;
};

enum class TokenKind { access, refresh };

struct NewToken {
  std::string token_hash;
  std::string user_id;
  TokenKind kind = TokenKind::access;
  std::int64_t expires_us = 0;
};

// What a valid access token stands for.
struct Principal {
  std::string user_id;
  std::string username;
  std::int64_t vaults_revision = 0;  // changes with every write to the user's vaults
};

struct DekEnvelope {
  std::string eph_classical_public;
  std::string eph_pq_ciphertext;
  std::string wrapped_dek;
};

struct VaultRecord {
  std::string id;
  std::string owner_id;
  std::string title_encrypted;
  DekEnvelope envelope;
  std::optional<std::string> vault_color;
  std::optional<std::string> vault_note_encrypted;
  std::string vault_sharing_mode = "private";
  std::string vault_encryption_mode = "standard";
  std::uint32_t max_versions = 50;
  std::vector<std::string> vault_labels;
  std::int64_t created_us = 0;
  std::int64_t updated_us = 0;
  std::optional<std::string> current_version_id;
  std::int64_t total_version_count = 0;  // every version ever saved, pruned ones included
};

// A record update that carries new key material.
struct VaultKeysUpdate {
  std::string title_encrypted;
  DekEnvelope envelope;
};

// Lobby metadata: only the fields present are changed. An empty note clears it.
struct VaultMetaUpdate {
  std::optional<std::string> title_encrypted;
  std::optional<std::optional<std::string>> vault_color;
  std::optional<std::optional<std::string>> vault_note_encrypted;
  std::optional<std::string> vault_sharing_mode;
  std::optional<std::string> vault_encryption_mode;
  std::optional<std::uint32_t> max_versions;
  std::optional<std::vector<std::string>> vault_labels;
};

struct VersionRecord {
  std::string id;
  std::string vault_id;
  std::int64_t version_number = 0;
  std::int64_t size_bytes = 0;
  std::string sha256;
  DekEnvelope envelope;  // the record's envelope when this blob was uploaded
  std::int64_t saved_us = 0;
  std::string object_key;
  bool is_latest = false;
};

struct NewVersion {
  std::string id;
  std::string object_key;
  std::int64_t size_bytes = 0;
  std::string sha256;
  std::int64_t saved_us = 0;
};

struct AddedVersion {
  std::int64_t version_number = 0;
  std::vector<std::string> pruned_object_keys;
};

enum class AttachmentStatus { pending, uploaded, available };

struct AttachmentRecord {
  std::string id;
  std::string vault_id;
  std::optional<std::string> node_id;
  std::string name;
  std::string content_type;
  std::int64_t size_bytes = 0;  // as declared at init; checked at upload and completion
  bool encrypted = true;
  std::string encryption_meta_json = "{}";
  AttachmentStatus status = AttachmentStatus::pending;
  std::string object_key;
  std::optional<std::string> upload_version_id;
  std::optional<std::string> sha256;
  std::int64_t created_us = 0;
  std::optional<std::int64_t> uploaded_us;
};

// One remembered device of a user: the master key sealed under a key that
// only that browser holds, kept as the browser sent it.
struct UnlockMethodRecord {
  std::string id;  // chosen by the browser, unique per user
  std::string user_id;
  std::string kind;
  std::string label;
  std::string wrapped_master_key;
  std::int64_t created_us = 0;
  std::optional<std::int64_t> last_used_us;
};

struct VaultUsage {
  std::string vault_id;
  std::int64_t version_count = 0;
  std::int64_t version_bytes = 0;
  // The files the user attached: the vault's lobby pictures are left out.
  std::int64_t attachment_count = 0;
  std::int64_t attachment_bytes = 0;
  // The lobby pictures ("vault_preview" in the file's metadata): storage used, but no file of the user's.
  std::int64_t preview_bytes = 0;
};

}  // namespace cbn::svc
