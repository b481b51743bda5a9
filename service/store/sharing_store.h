#pragma once
// Encrypted share exports: the package and its files as the owner's client
// sealed them under a passphrase the service never sees.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cbn::svc {

struct ShareFileRecord {
  std::string id;
  std::string share_id;
  std::optional<std::string> source_attachment_id;
  std::optional<std::string> node_id;
  std::string name;
  std::string content_type;
  std::int64_t size_bytes = 0;  // sealed size as declared at init
  std::string encryption_meta_json = "{}";
  bool complete = false;
  std::string object_key;
  std::optional<std::string> upload_version;
  std::optional<std::string> sha256;
  std::int64_t created_us = 0;
};

struct ShareRecord {
  std::string id;
  std::string vault_id;
  std::string owner_id;
  std::string name;
  std::string scope = "map";
  bool include_attachments = false;
  std::optional<std::string> passphrase_hint;
  std::optional<std::int64_t> expires_us;
  std::string content_type;
  std::int64_t size_bytes = 0;
  std::string encryption_meta_json = "{}";
  bool complete = false;
  bool revoked = false;
  std::string object_key;
  std::optional<std::string> upload_version;
  std::optional<std::string> sha256;
  std::int64_t created_us = 0;
  std::vector<ShareFileRecord> files;  // in upload order
};

class SharingStore {
 public:
  virtual ~SharingStore() = default;
  // False when the vault is not the owner's.
  virtual bool create_share(const std::string& owner_id, const ShareRecord& share) = 0;
  // Newest first; nothing when the vault is not the owner's.
  virtual std::optional<std::vector<ShareRecord>> list_shares(const std::string& owner_id,
                                                              const std::string& vault_id) = 0;
  virtual std::optional<ShareRecord> get_share(const std::string& owner_id, const std::string& vault_id,
                                               const std::string& share_id) = 0;
  // For recipients, by id alone.
  virtual std::optional<ShareRecord> share_by_id(const std::string& share_id) = 0;
  // Points the package (file_id empty) or one file at a new upload; answers
  // the key it pointed at before, or nothing when the share is revoked or
  // the target already complete.
  virtual std::optional<std::string> set_share_upload(const std::string& owner_id, const std::string& vault_id,
                                                      const std::string& share_id, const std::string& file_id,
                                                      const std::string& version, const std::string& sha256,
                                                      const std::string& key) = 0;
  virtual bool mark_share_complete(const std::string& owner_id, const std::string& vault_id,
                                   const std::string& share_id, const std::string& file_id,
                                   const std::string& version) = 0;
  // A browser's upload verified: names that stored version (key, pinned)
  // and completes the package or file in one step, only while it still
  // waits at slot_key. False when another step changed it.
  virtual bool complete_share_upload(const std::string& owner_id, const std::string& vault_id,
                                     const std::string& share_id, const std::string& file_id,
                                     const std::string& slot_key, const std::string& version, const std::string& sha256,
                                     const std::string& key) = 0;
  virtual bool add_share_file(const std::string& owner_id, const std::string& vault_id,
                              const ShareFileRecord& file) = 0;
  // Marks the share revoked; answers the keys of its stored bytes, which go.
  virtual std::optional<std::vector<std::string>> revoke_share(const std::string& owner_id, const std::string& vault_id,
                                                               const std::string& share_id) = 0;
};

}  // namespace cbn::svc
