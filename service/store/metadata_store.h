#pragma once
// Accounts, sessions, vault records, versions and attachment records.
// Every method is atomic: one that changes several rows does so in one
// transaction. Calls that name a vault take its owner too, and answer
// "not found" for a vault of anyone else.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/records.h"
#include "store/rotation_records.h"
#include "store/token_channel.h"

namespace cbn::svc {

enum class DeleteVersionResult { deleted, not_found, is_current };

class MetadataStore {
 public:
  virtual ~MetadataStore() = default;

  // Users. create_user answers false when the name (case-insensitive) is taken.
  virtual bool create_user(const UserRecord& user) = 0;
  virtual std::optional<UserRecord> find_user_by_name(const std::string& username) = 0;
  virtual std::optional<UserRecord> find_user(const std::string& user_id) = 0;
  virtual bool update_profile(const std::string& user_id, const ProfileUpdate& profile) = 0;
  // Removes the user with every token, vault, version and attachment record;
  // answers the object keys that are no longer referenced.
  virtual std::optional<std::vector<std::string>> delete_user(const std::string& user_id) = 0;

  virtual std::optional<std::string> settings_json(const std::string& user_id) = 0;
  // Merges the keys of a JSON object into the stored record in one
  // transaction (a null removes its key); refuses (false) when the result would exceed max_bytes.
  virtual bool patch_settings_json(const std::string& user_id, const std::string& patch_object,
                                   std::size_t max_bytes) = 0;

  // Sessions: only hashes of tokens are stored.
  // All of them or none (a sign-in makes an access and a refresh token).
  virtual void insert_tokens(const std::vector<NewToken>& tokens) = 0;
  virtual std::optional<Principal> find_token(const std::string& token_hash, TokenKind kind, std::int64_t now_us) = 0;
  virtual void delete_expired_tokens(std::int64_t now_us) = 0;
  // Forgets one token of the kind; nothing happens when there is none.
  virtual void delete_token(const std::string& token_hash, TokenKind kind) = 0;
  // Starts a channel for an event loop's own token lookups, or none where a
  // lookup answers at once without waiting on another server.
  virtual std::unique_ptr<TokenChannel> open_token_channel() { return nullptr; }

  // Vaults.
  virtual void create_vault(const VaultRecord& vault) = 0;
  virtual std::vector<VaultRecord> list_vaults(const std::string& owner_id) = 0;
  virtual std::optional<VaultRecord> get_vault(const std::string& owner_id, const std::string& vault_id) = 0;
  virtual bool update_vault_keys(const std::string& owner_id, const std::string& vault_id,
                                 const VaultKeysUpdate& update, std::int64_t now_us) = 0;
  // Answers the object keys of versions pruned by a lower limit, or nothing
  // when the vault is not the owner's.
  virtual std::optional<std::vector<std::string>> update_vault_meta(const std::string& owner_id,
                                                                    const std::string& vault_id,
                                                                    const VaultMetaUpdate& update,
                                                                    std::int64_t now_us) = 0;
  virtual std::optional<std::vector<std::string>> delete_vault(const std::string& owner_id,
                                                               const std::string& vault_id) = 0;

  // Makes the version current with the envelope the record holds now, and
  // prunes the oldest versions beyond the vault's limit (never the new one).
  virtual std::optional<AddedVersion> add_version(const std::string& owner_id, const std::string& vault_id,
                                                  const NewVersion& version) = 0;
  // Newest first.
  virtual std::optional<std::vector<VersionRecord>> list_versions(const std::string& owner_id,
                                                                  const std::string& vault_id) = 0;
  // The given version, or the current one when version_id is empty.
  virtual std::optional<VersionRecord> get_version(const std::string& owner_id, const std::string& vault_id,
                                                   const std::string& version_id) = 0;
  virtual DeleteVersionResult delete_version(const std::string& owner_id, const std::string& vault_id,
                                             const std::string& version_id, std::string* object_key) = 0;

  virtual std::vector<VaultUsage> storage_usage(const std::string& owner_id) = 0;
  // Every object key any record names; a record still waiting for a
  // browser's upload names its slot ("<key>#"), whatever form it was made in.
  virtual std::vector<std::string> referenced_object_keys() = 0;

  // Unlock methods, always of one user. create answers false when the user
  // has a method of that id already; the list is newest first; use marks the
  // method used and answers it.
  virtual bool create_unlock_method(const UnlockMethodRecord& method) = 0;
  virtual std::vector<UnlockMethodRecord> list_unlock_methods(const std::string& user_id) = 0;
  virtual std::optional<UnlockMethodRecord> use_unlock_method(const std::string& user_id, const std::string& method_id,
                                                              std::int64_t now_us) = 0;
  virtual bool delete_unlock_method(const std::string& user_id, const std::string& method_id) = 0;

  // Attachments (always within one vault of one owner).
  virtual bool create_attachment(const std::string& owner_id, const AttachmentRecord& attachment) = 0;
  virtual std::optional<std::vector<AttachmentRecord>> list_attachments(const std::string& owner_id,
                                                                        const std::string& vault_id) = 0;
  virtual std::optional<AttachmentRecord> get_attachment(const std::string& owner_id, const std::string& vault_id,
                                                         const std::string& attachment_id) = 0;
  // Points a record that is not yet available at a new upload's object.
  // Answers the object key it pointed at before (now unreferenced), or
  // nothing when the record is gone or already available.
  virtual std::optional<std::string> mark_attachment_uploaded(const std::string& owner_id, const std::string& vault_id,
                                                              const std::string& attachment_id,
                                                              const std::string& upload_version_id,
                                                              const std::string& sha256,
                                                              const std::string& object_key) = 0;
  // Only while the record still points at that upload.
  virtual bool mark_attachment_available(const std::string& owner_id, const std::string& vault_id,
                                         const std::string& attachment_id, const std::string& upload_version_id,
                                         std::int64_t uploaded_us) = 0;
  // A browser's upload verified: names that stored version (object_key,
  // pinned) and makes the record available in one step, only while the
  // record still waits at slot_key. False when another step changed it.
  virtual bool complete_attachment_upload(const std::string& owner_id, const std::string& vault_id,
                                          const std::string& attachment_id, const std::string& slot_key,
                                          const std::string& upload_version_id, const std::string& sha256,
                                          const std::string& object_key, std::int64_t uploaded_us) = 0;
  // Back to pending after a failed completion, so a new upload can follow;
  // only while the record still points at that upload.
  virtual bool reset_attachment_upload(const std::string& owner_id, const std::string& vault_id,
                                       const std::string& attachment_id, const std::string& upload_version_id) = 0;
  virtual bool set_attachment_node(const std::string& owner_id, const std::string& vault_id,
                                   const std::string& attachment_id, const std::optional<std::string>& node_id) = 0;
  // Answers the object key of the removed record.
  virtual std::optional<std::string> delete_attachment(const std::string& owner_id, const std::string& vault_id,
                                                       const std::string& attachment_id) = 0;

  // Password change. The manifest is nothing for an unknown user. The
  // rotation replaces keys, titles, notes and file keys, ends every session
  // for the new tokens and forgets the remembered devices, all at once or
  // not at all.
  virtual std::optional<RotationManifestRecord> rotation_manifest(const std::string& user_id) = 0;
  virtual RotationResult rotate_credentials(const CredentialRotationRecord& rotation) = 0;
};

}  // namespace cbn::svc
