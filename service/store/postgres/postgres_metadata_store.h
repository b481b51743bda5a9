/*
 * Implements the MetadataStore interface on PostgreSQL. The object keeps no rows: its state is a
 * reference to one connection pool and a token lookup object built on the pool passed as
 * lookup_pool, so token lookups need not compete with the other calls for connections. Calls that
 * take a vault id take the owner's id beside it. Calls that depend on the time receive it as an
 * argument in microseconds, so the caller decides what counts as now.
 */
#pragma once
// The accounts, sessions, vaults with their versions, unlock methods and
// attachments of a service run as several instances, on a shared PostgreSQL
// database. Writes run serializable and are retried on a conflict
// (transactions.h), so concurrent saves never lose a version number or
// prune against a stale limit.
#include <string>

#include "store/metadata_store.h"
#include "store/postgres/database.h"
#include "store/postgres/token_lookups.h"

namespace cbn::svc {

// The reference member means the pool must outlive the store, and that a store cannot be assigned
// to another. Nothing here opens or owns the main pool.
class PostgresMetadataStore final : public MetadataStore {
 public:
  // token_batches_in_flight: see pg::kTokenBatchesInFlight.
  // lookup_pool: the token lookups' connections (see PostgresStores).
  PostgresMetadataStore(pg::Pool& pool, pg::Pool& lookup_pool,
                        std::size_t token_batches_in_flight = pg::kTokenBatchesInFlight)
      : pool_(pool), tokens_(lookup_pool, token_batches_in_flight, kTokenBatch) {}

  bool create_user(const UserRecord& user) override;
  std::optional<UserRecord> find_user_by_name(const std::string& username) override;
  std::optional<UserRecord> find_user(const std::string& user_id) override;
  bool update_profile(const std::string& user_id, const ProfileUpdate& profile) override;
  // The optional and the list inside it are two answers: an empty optional is not the same as an
  // optional holding an empty list, so test the first before walking the second.
  std::optional<std::vector<std::string>> delete_user(const std::string& user_id) override;
  // Password change (postgres_credential_rotation.cpp).
  std::optional<RotationManifestRecord> rotation_manifest(const std::string& user_id) override;
  RotationResult rotate_credentials(const CredentialRotationRecord& rotation) override;
  std::optional<std::string> settings_json(const std::string& user_id) override;
  // The size limit comes in with each call; the class holds no limit for settings of its own.
  bool patch_settings_json(const std::string& user_id, const std::string& patch_object, std::size_t max_bytes) override;

  void insert_tokens(const std::vector<NewToken>& tokens) override;
  std::optional<Principal> find_token(const std::string& token_hash, TokenKind kind, std::int64_t now_us) override;
  // The caller owns the channel and ends it by letting the pointer go.
  std::unique_ptr<TokenChannel> open_token_channel() override;
  void delete_expired_tokens(std::int64_t now_us) override;
  void delete_token(const std::string& token_hash, TokenKind kind) override;

  void create_vault(const VaultRecord& vault) override;
  std::vector<VaultRecord> list_vaults(const std::string& owner_id) override;
  std::optional<VaultRecord> get_vault(const std::string& owner_id, const std::string& vault_id) override;
  bool update_vault_keys(const std::string& owner_id, const std::string& vault_id, const VaultKeysUpdate& update,
                         std::int64_t now_us) override;
  std::optional<std::vector<std::string>> update_vault_meta(const std::string& owner_id, const std::string& vault_id,
                                                            const VaultMetaUpdate& update,
                                                            std::int64_t now_us) override;
  std::optional<std::vector<std::string>> delete_vault(const std::string& owner_id,
                                                       const std::string& vault_id) override;
  std::optional<AddedVersion> add_version(const std::string& owner_id, const std::string& vault_id,
                                          const NewVersion& version) override;
  std::optional<std::vector<VersionRecord>> list_versions(const std::string& owner_id,
                                                          const std::string& vault_id) override;
  std::optional<VersionRecord> get_version(const std::string& owner_id, const std::string& vault_id,
                                           const std::string& version_id) override;
  // The outcome is the return value and the key travels through the pointer, so the string it
  // points to has to live until the call returns.
  DeleteVersionResult delete_version(const std::string& owner_id, const std::string& vault_id,
                                     const std::string& version_id, std::string* object_key) override;
  std::vector<VaultUsage> storage_usage(const std::string& owner_id) override;
  // Takes no owner, unlike storage_usage, so the answer is not narrowed to one account.
  std::vector<std::string> referenced_object_keys() override;

  bool create_unlock_method(const UnlockMethodRecord& method) override;
  std::vector<UnlockMethodRecord> list_unlock_methods(const std::string& user_id) override;
  std::optional<UnlockMethodRecord> use_unlock_method(const std::string& user_id, const std::string& method_id,
                                                      std::int64_t now_us) override;
  bool delete_unlock_method(const std::string& user_id, const std::string& method_id) override;

  bool create_attachment(const std::string& owner_id, const AttachmentRecord& attachment) override;
  std::optional<std::vector<AttachmentRecord>> list_attachments(const std::string& owner_id,
                                                                const std::string& vault_id) override;
  std::optional<AttachmentRecord> get_attachment(const std::string& owner_id, const std::string& vault_id,
                                                 const std::string& attachment_id) override;
  std::optional<std::string> mark_attachment_uploaded(const std::string& owner_id, const std::string& vault_id,
                                                      const std::string& attachment_id,
                                                      const std::string& upload_version_id, const std::string& sha256,
                                                      const std::string& object_key) override;
  bool mark_attachment_available(const std::string& owner_id, const std::string& vault_id,
                                 const std::string& attachment_id, const std::string& upload_version_id,
                                 std::int64_t uploaded_us) override;
  // Carries in one call what mark_attachment_uploaded and mark_attachment_available take between
  // them (version, hash, object key and upload time), and slot_key besides.
  bool complete_attachment_upload(const std::string& owner_id, const std::string& vault_id,
                                  const std::string& attachment_id, const std::string& slot_key,
                                  const std::string& upload_version_id, const std::string& sha256,
                                  const std::string& object_key, std::int64_t uploaded_us) override;
  bool reset_attachment_upload(const std::string& owner_id, const std::string& vault_id,
                               const std::string& attachment_id, const std::string& upload_version_id) override;
  // An empty optional is an input of its own here, distinct from an empty string, so pass
  // std::nullopt when there is no node.
  bool set_attachment_node(const std::string& owner_id, const std::string& vault_id, const std::string& attachment_id,
                           const std::optional<std::string>& node_id) override;
  std::optional<std::string> delete_attachment(const std::string& owner_id, const std::string& vault_id,
                                               const std::string& attachment_id) override;

 private:
  // Handed to tokens_ as its third argument. Being a static constant, it can be used in the
  // constructor's initialiser list whatever the order of the members below.
  static constexpr std::size_t kTokenBatch = 64;
  pg::Pool& pool_;
  // Built from lookup_pool and not from pool_, so its construction does not depend on the member
  // above it. Passing the same pool for both would make lookups and the other calls share
  // connections.
  pg::TokenLookups tokens_;
};

}  // namespace cbn::svc
