#pragma once
// The metadata of a service run as several instances: every call is one
// transaction on a shared PostgreSQL database. Writes run serializable and
// are retried when the database reports a conflict, so concurrent saves
// never lose a version number or prune against a stale limit.
#include <string>

#include "store/feedback_store.h"
#include "store/login_failure_store.h"
#include "store/metadata_store.h"
#include "store/oidc_store.h"
#include "store/postgres/database.h"
#include "store/publishing_store.h"
#include "store/rate_event_store.h"
#include "store/sharing_store.h"
#include "store/support_store.h"

namespace cbn::svc {

class PostgresMetadataStore final : public MetadataStore,
                                    public PublishingStore,
                                    public SharingStore,
                                    public LoginFailureStore,
                                    public FeedbackStore,
                                    public OidcStore,
                                    public SupportStore,
                                    public NotificationStore,
                                    public RateEventStore {
 public:
  // Connects, and brings the schema up to date first.
  PostgresMetadataStore(const std::string& url, std::size_t connections);

  bool create_user(const UserRecord& user) override;
  std::optional<UserRecord> find_user_by_name(const std::string& username) override;
  std::optional<UserRecord> find_user(const std::string& user_id) override;
  bool update_profile(const std::string& user_id, const ProfileUpdate& profile) override;
  std::optional<std::vector<std::string>> delete_user(const std::string& user_id) override;
  // Password change (postgres_credential_rotation.cpp).
  std::optional<RotationManifestRecord> rotation_manifest(const std::string& user_id) override;
  RotationResult rotate_credentials(const CredentialRotationRecord& rotation) override;
  std::optional<std::string> settings_json(const std::string& user_id) override;
  bool patch_settings_json(const std::string& user_id, const std::string& patch_object, std::size_t max_bytes) override;

  void insert_tokens(const std::vector<NewToken>& tokens) override;
  std::optional<Principal> find_token(const std::string& token_hash, TokenKind kind, std::int64_t now_us) override;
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
  bool complete_attachment_upload(const std::string& owner_id, const std::string& vault_id,
                                  const std::string& attachment_id, const std::string& slot_key,
                                  const std::string& upload_version_id, const std::string& sha256,
                                  const std::string& object_key, std::int64_t uploaded_us) override;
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
  bool complete_draft_file_upload(const std::string& owner_id, const std::string& vault_id,
                                  const std::string& generation_id, const std::string& file_id,
                                  const std::optional<std::string>& read_key, const std::string& version,
                                  const std::string& sha256, const std::string& key) override;
  std::optional<std::vector<std::string>> publish_draft(const std::string& owner_id, const std::string& vault_id,
                                                        const std::string& generation_id,
                                                        const std::string& payload_key, std::int64_t now_us) override;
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
  std::int64_t count_attempt(const std::vector<FailureLimit>& keys, std::int64_t at_s, std::int64_t window_s) override;
  void uncount_attempt(const std::string& key, std::int64_t at_s) override;
  void clear_failures(const std::string& key) override;
  // Counted events of every instance's rate limits (postgres_shared_state.cpp).
  std::int64_t take_event(const std::string& key, int events, std::int64_t window_s, std::int64_t now_s) override;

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
  bool complete_share_upload(const std::string& owner_id, const std::string& vault_id, const std::string& share_id,
                             const std::string& file_id, const std::string& slot_key, const std::string& version,
                             const std::string& sha256, const std::string& key) override;
  bool add_share_file(const std::string& owner_id, const std::string& vault_id, const ShareFileRecord& file) override;
  std::optional<std::vector<std::string>> revoke_share(const std::string& owner_id, const std::string& vault_id,
                                                       const std::string& share_id) override;

  // Feedback messages (postgres_feedback_store.cpp).
  bool add_feedback(const FeedbackRecord& feedback, std::int64_t max_file_bytes) override;
  std::vector<std::string> delete_feedback_of_user(const std::string& user_id) override;

  // Federated sign-in (postgres_oidc_store.cpp).
  void create_flow(const OidcFlowRecord& flow) override;
  std::optional<OidcFlowRecord> take_flow(const std::string& state_hash, std::int64_t now_us) override;
  FederatedAccount sign_in_federated(const std::string& provider, const std::string& subject,
                                     const UserRecord& placeholder, std::int64_t now_us) override;
  std::optional<FederatedAccount> federated_account(const std::string& user_id) override;
  EnrolOutcome enrol(const std::string& user_id, const std::string& username, const KeyBundle& keys) override;
  void create_handoff(const OidcHandoffRecord& handoff) override;
  std::optional<OidcHandoffRecord> take_handoff(const std::string& code_hash, std::int64_t now_us) override;

  // Support conversations and notifications (postgres_support_store.cpp).
  bool create_thread(const SupportThreadRecord& thread, const SupportMessageRecord& first) override;
  std::vector<SupportThreadRecord> list_threads(SupportSide side, const std::string& user_id, bool unread_only,
                                                std::size_t limit) override;
  std::optional<SupportThreadRecord> read_thread(SupportSide side, const std::string& user_id,
                                                 const std::string& thread_id) override;
  std::optional<SupportThreadRecord> find_thread(SupportSide side, const std::string& user_id,
                                                 const std::string& thread_id) override;
  bool add_message(const SupportMessageRecord& message, std::int64_t max_messages) override;
  bool hide_thread(const std::string& user_id, const std::string& thread_id) override;
  std::int64_t count_user_threads(const std::string& user_id) override;
  std::int64_t unread_messages(const std::string& user_id) override;
  void add_notification(const NotificationRecord& n, std::size_t keep) override;
  std::vector<NotificationRecord> list_notifications(const std::string& user_id, const std::string& state,
                                                     std::size_t limit) override;
  bool set_notification_flag(const std::string& user_id, const std::string& id, NotificationFlag flag,
                             bool value) override;
  void mark_all_notifications_read(const std::string& user_id) override;
  std::int64_t unread_notifications(const std::string& user_id) override;
  std::optional<std::string> notification_settings_json(const std::string& user_id) override;
  void put_notification_settings_json(const std::string& user_id, const std::string& json) override;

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
