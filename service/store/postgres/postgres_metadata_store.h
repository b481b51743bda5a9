#pragma once
// The metadata of a service run as several instances: every call is one
// transaction on a shared PostgreSQL database. Writes run serializable and
// are retried when the database reports a conflict, so concurrent saves
// never lose a version number or prune against a stale limit.
#include <string>

#include "store/login_failure_store.h"
#include "store/metadata_store.h"
#include "store/postgres/database.h"
#include "store/publishing_store.h"
#include "store/sharing_store.h"

namespace cbn::svc {

class PostgresMetadataStore final : public MetadataStore,
                                    public PublishingStore,
                                    public SharingStore,
                                    public LoginFailureStore {
 public:
  // Connects, and brings the schema up to date first.
  PostgresMetadataStore(const std::string& url, std::size_t connections);

  bool create_user(const UserRecord& user) override;
  std::optional<UserRecord> find_user_by_name(const std::string& username) override;
  std::optional<UserRecord> find_user(const std::string& user_id) override;
  bool update_profile(const std::string& user_id, const ProfileUpdate& profile) override;
  std::optional<std::vector<std::string>> delete_user(const std::string& user_id) override;
  // Password change is not kept by this back end yet (answered as not available).
  std::optional<RotationManifestRecord> rotation_manifest(const std::string& user_id) override;
  RotationResult rotate_credentials(const CredentialRotationRecord& rotation) override;
  std::optional<std::string> settings_json(const std::string& user_id) override;
  bool patch_settings_json(const std::string& user_id, const std::string& patch_object, std::size_t max_bytes) override;

  void insert_tokens(const std::vector<NewToken>& tokens) override;
  std::optional<Principal> find_token(const std::string& token_hash, TokenKind kind, std::int64_t now_us) override;
  void delete_expired_tokens(std::int64_t now_us) override;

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
  DeleteVersionResult delete_version(const std::string& owner_id, const std::string& vault_id,
                                     const std::string& version_id, std::string* object_key) override;
  std::vector<VaultUsage> storage_usage(const std::string& owner_id) override;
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
  bool reset_attachment_upload(const std::string& owner_id, const std::string& vault_id,
                               const std::string& attachment_id, const std::string& upload_version_id) override;
  bool set_attachment_node(const std::string& owner_id, const std::string& vault_id, const std::string& attachment_id,
                           const std::optional<std::string>& node_id) override;
  std::optional<std::string> delete_attachment(const std::string& owner_id, const std::string& vault_id,
                                               const std::string& attachment_id) override;

  // Publications and brand (postgres_publishing_store.cpp).
  std::optional<PublicationState> publication_of(const std::string& owner_id, const std::string& vault_id) override;
  std::optional<PublicationState> publication_by_id(const std::string& publication_id) override;
  std::optional<StartedDraft> start_draft(const std::string& owner_id, const std::string& vault_id,
                                          const std::string& new_publication_id,
                                          const PublicationGeneration& draft) override;
  bool add_draft_file(const std::string& owner_id, const std::string& vault_id,
                      const PublicationFileRecord& file) override;
  std::optional<std::string> set_draft_upload(const std::string& owner_id, const std::string& vault_id,
                                              const std::string& generation_id, const std::string& file_id,
                                              const std::string& version, const std::string& sha256,
                                              const std::string& key, std::int64_t size) override;
  bool mark_draft_file_complete(const std::string& owner_id, const std::string& vault_id,
                                const std::string& generation_id, const std::string& file_id,
                                const std::string& version) override;
  std::optional<std::vector<std::string>> publish_draft(const std::string& owner_id, const std::string& vault_id,
                                                        const std::string& generation_id, std::int64_t now_us) override;
  std::optional<std::vector<std::string>> delete_publication(const std::string& owner_id,
                                                             const std::string& vault_id) override;
  BrandRecord brand(const std::string& user_id) override;
  void set_tagline(const std::string& user_id, const std::string& tagline) override;
  std::optional<std::string> set_logo(const std::string& user_id, const std::string& key,
                                      const std::string& content_type) override;
  std::optional<std::string> clear_logo(const std::string& user_id) override;

  // A value every instance shares, made by the first one that asks
  // (postgres_shared_state.cpp).
  std::string shared_setting(const std::string& name, const std::string& value_if_new);
  // Failed sign-ins, for the limiter of every instance (postgres_shared_state.cpp).
  std::vector<std::int64_t> failures_since(const std::string& key, std::int64_t since_s) override;
  void add_failures(const std::vector<std::string>& keys, std::int64_t at_s, std::int64_t forget_before_s) override;
  void clear_failures(const std::string& key) override;

  // Share exports (postgres_sharing_store.cpp).
  bool create_share(const std::string& owner_id, const ShareRecord& share) override;
  std::optional<std::vector<ShareRecord>> list_shares(const std::string& owner_id,
                                                      const std::string& vault_id) override;
  std::optional<ShareRecord> get_share(const std::string& owner_id, const std::string& vault_id,
                                       const std::string& share_id) override;
  std::optional<ShareRecord> share_by_id(const std::string& share_id) override;
  std::optional<std::string> set_share_upload(const std::string& owner_id, const std::string& vault_id,
                                              const std::string& share_id, const std::string& file_id,
                                              const std::string& version, const std::string& sha256,
                                              const std::string& key) override;
  bool mark_share_complete(const std::string& owner_id, const std::string& vault_id, const std::string& share_id,
                           const std::string& file_id, const std::string& version) override;
  bool add_share_file(const std::string& owner_id, const std::string& vault_id, const ShareFileRecord& file) override;
  std::optional<std::vector<std::string>> revoke_share(const std::string& owner_id, const std::string& vault_id,
                                                       const std::string& share_id) override;

 private:
  // Runs fn inside one serializable transaction, again from the start when
  // the database reports a conflict with a concurrent one.
  template <typename Fn>
  auto write(Fn&& fn);
  // Runs fn inside one read-only snapshot, for reads of several statements.
  template <typename Fn>
  auto read(Fn&& fn);
  pg::Pool pool_;
};

}  // namespace cbn::svc
