/*
 * Declares one SQLite-backed object that serves five storage interfaces, so accounts, vaults,
 * publications, shares, feedback and federated sign-in share one owner lock, connection pool and
 * token cache. Files appear here as key strings, hashes and sizes. Attachments, drafts and shares
 * follow a similar path: a record is created, an upload is recorded under a version, and the same
 * version is passed again to finish it. A complete_ method takes both steps' data in one call. The
 * private write template runs a callable in one write transaction; its return type is deduced, so
 * its body must be visible in a source file before it is used there.
 */
#pragma once
#include <filesystem>

#include "store/feedback_store.h"
#include "store/metadata_store.h"
#include "store/oidc_store.h"
#include "store/publishing_store.h"
#include "store/sharing_store.h"
#include "store/sqlite/database.h"
#include "store/sqlite/owner_lock.h"
#include "store/sqlite/token_cache.h"

namespace cbn::svc {

// Pointers to different bases of one instance still reach the same pool and cache, so one store
// can be handed out under several interface types. A new pure virtual method in a base makes this
// class abstract until it is overridden here, and a changed base signature breaks the matching
// override at compile time.
class SqliteMetadataStore final : public MetadataStore,
                                  public PublishingStore,
                                  public SharingStore,
                                  public FeedbackStore,
                                  public OidcStore {
 public:
  // Members are built in declaration order, whatever order an initializer list uses. If opening
  // the pool throws, the already built owner_ is destroyed during unwinding, so a failed
  // construction does not leave the lock object behind.
  SqliteMetadataStore(const std::filesystem::path& db_path, std::size_t connections);

  bool create_user(const UserRecord& user) override;
  std::optional<UserRecord> find_user_by_name(const std::string& username) override;
  std::optional<UserRecord> find_user(const std::string& user_id) override;
  bool update_profile(const std::string& user_id, const ProfileUpdate& profile) override;
  // The result has three shapes: no value, an empty list and a filled list. Test the optional
  // before looking at the size, since an empty list is still a result.
  std::optional<std::vector<std::string>> delete_user(const std::string& user_id) override;
  std::optional<std::string> settings_json(const std::string& user_id) override;
  // The caller supplies the limit, and it counts bytes, not characters: in UTF-8 a two-letter
  // value such as "éa" takes 3 bytes.
  bool patch_settings_json(const std::string& user_id, const std::string& patch_object, std::size_t max_bytes) override;

  // Takes a whole batch, so tokens that belong together can be passed in one call. Nothing is
  // returned, so a failure can reach the caller only as an exception.
  void insert_tokens(const std::vector<NewToken>& tokens) override;
  // Lookup uses the hash and the kind together, so a caller must hash the presented token just as
  // it did for insert_tokens and name the right kind. Time is in microseconds: 30 seconds is
  // 30,000,000.
  std::optional<Principal> find_token(const std::string& token_hash, TokenKind kind, std::int64_t now_us) override;
  // Has no user parameter, so the sweep depends on the given time alone and is not limited to one
  // account.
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
  // The outcome comes back in two parts: the enum says what happened, and object_key is an output
  // string owned by the caller. Check the enum before using the string.
  DeleteVersionResult delete_version(const std::string& owner_id, const std::string& vault_id,
                                     const std::string& version_id, std::string* object_key) override;
  std::vector<VaultUsage> storage_usage(const std::string& owner_id) override;
  // Unlike storage_usage, this takes no owner, so the list is not narrowed to one account. It is
  // returned as one vector, so memory use grows with the number of keys.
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
  // The version id ties this step to mark_attachment_available and reset_attachment_upload, which
  // take it again. Keep it between calls so that a later step names the same upload.
  std::optional<std::string> mark_attachment_uploaded(const std::string& owner_id, const std::string& vault_id,
                                                      const std::string& attachment_id,
                                                      const std::string& upload_version_id, const std::string& sha256,
                                                      const std::string& object_key) override;
  bool mark_attachment_available(const std::string& owner_id, const std::string& vault_id,
                                 const std::string& attachment_id, const std::string& upload_version_id,
                                 std::int64_t uploaded_us) override;
  // Carries what mark_attachment_uploaded and mark_attachment_available take separately, plus
  // slot_key. Seven string arguments come in a row, so two swapped ones still compile; check the
  // order at each call.
  bool complete_attachment_upload(const std::string& owner_id, const std::string& vault_id,
                                  const std::string& attachment_id, const std::string& slot_key,
                                  const std::string& upload_version_id, const std::string& sha256,
                                  const std::string& object_key, std::int64_t uploaded_us) override;
  bool reset_attachment_upload(const std::string& owner_id, const std::string& vault_id,
                               const std::string& attachment_id, const std::string& upload_version_id) override;
  // No value and an empty string are different arguments here: pass std::nullopt to give no node.
  bool set_attachment_node(const std::string& owner_id, const std::string& vault_id, const std::string& attachment_id,
                           const std::optional<std::string>& node_id) override;
  std::optional<std::string> delete_attachment(const std::string& owner_id, const std::string& vault_id,
                                               const std::string& attachment_id) override;

  // Password change (sqlite_credential_rotation.cpp).
  std::optional<RotationManifestRecord> rotation_manifest(const std::string& user_id) override;
  // All the new material travels in one record, so the change can be applied as a unit instead of
  // through several calls. The result is a dedicated type because the outcome needs more than a
  // plain yes or no.
  RotationResult rotate_credentials(const CredentialRotationRecord& rotation) override;

  // Publications and brand (sqlite_publishing_store.cpp).
  std::optional<PublicationState> publication_of(const std::string& owner_id, const std::string& vault_id) override;
  // Keyed by the publication id alone, so it cannot compare an owner. Use publication_of when the
  // request comes from a known owner.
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
  // A plain string converts to the optional read_key, so swapping read_key and version still
  // compiles when both are strings. Unlike set_draft_upload, this takes no size.
  bool complete_draft_file_upload(const std::string& owner_id, const std::string& vault_id,
                                  const std::string& generation_id, const std::string& file_id,
                                  const std::optional<std::string>& read_key, const std::string& version,
                                  const std::string& sha256, const std::string& key) override;
  // The generation id says which draft is meant, so a caller passes the one it has prepared, not
  // just the vault.
  std::optional<std::vector<std::string>> publish_draft(const std::string& owner_id, const std::string& vault_id,
                                                        const std::string& generation_id,
                                                        const std::string& payload_key, std::int64_t now_us) override;
  std::optional<std::vector<std::string>> delete_publication(const std::string& owner_id,
                                                             const std::string& vault_id) override;
  // Returns a record, not an optional, so any "nothing set" state has to be read from the record's
  // fields.
  BrandRecord brand(const std::string& user_id) override;
  void set_tagline(const std::string& user_id, const std::string& tagline) override;
  std::optional<std::string> set_logo(const std::string& user_id, const std::string& key,
                                      const std::string& content_type) override;
  std::optional<std::string> clear_logo(const std::string& user_id) override;

  // Share exports (sqlite_sharing_store.cpp).
  bool create_share(const std::string& owner_id, const ShareRecord& share) override;
  std::optional<std::vector<ShareRecord>> list_shares(const std::string& owner_id,
                                                      const std::string& vault_id) override;
  std::optional<ShareRecord> get_share(const std::string& owner_id, const std::string& vault_id,
                                       const std::string& share_id) override;
  // Finds a share without owner or vault, unlike get_share, so it suits callers that hold only the
  // share id.
  std::optional<ShareRecord> share_by_id(const std::string& share_id) override;
  std::optional<std::string> set_share_upload(const std::string& owner_id, const std::string& vault_id,
                                              const std::string& share_id, const std::string& file_id,
                                              const std::string& version, const std::string& sha256,
                                              const std::string& key) override;
  bool mark_share_complete(const std::string& owner_id, const std::string& vault_id, const std::string& share_id,
                           const std::string& file_id, const std::string& version) override;
  // Joins the data of set_share_upload and mark_share_complete and adds slot_key. Eight strings in
  // a row give the compiler no way to catch a swapped pair.
  bool complete_share_upload(const std::string& owner_id, const std::string& vault_id, const std::string& share_id,
                             const std::string& file_id, const std::string& slot_key, const std::string& version,
                             const std::string& sha256, const std::string& key) override;
  bool add_share_file(const std::string& owner_id, const std::string& vault_id, const ShareFileRecord& file) override;
  std::optional<std::vector<std::string>> revoke_share(const std::string& owner_id, const std::string& vault_id,
                                                       const std::string& share_id) override;

  // Feedback (sqlite_feedback_store.cpp).
  bool add_feedback(const FeedbackRecord& feedback, std::int64_t max_file_bytes) override;
  // A plain vector cannot tell an unknown user from one without feedback: both can only appear as
  // an empty list.
  std::vector<std::string> delete_feedback_of_user(const std::string& user_id) override;
  // Federated sign-in (sqlite_oidc_store.cpp).
  void create_flow(const OidcFlowRecord& flow) override;
  // The key is a hash, so the state value that comes back must be hashed the same way as the one
  // saved by create_flow, or no flow will match.
  std::optional<OidcFlowRecord> take_flow(const std::string& state_hash, std::int64_t now_us) override;
  // The caller builds the placeholder user before knowing whether it will be needed. The result is
  // not optional, so a call that returns normally yields an account.
  FederatedAccount sign_in_federated(const std::string& provider, const std::string& subject,
                                     const UserRecord& placeholder, std::int64_t now_us) override;
  std::optional<FederatedAccount> federated_account(const std::string& user_id) override;
  EnrolOutcome enrol(const std::string& user_id, const std::string& username, const KeyBundle& keys) override;
  void create_handoff(const OidcHandoffRecord& handoff) override;
  std::optional<OidcHandoffRecord> take_handoff(const std::string& code_hash, std::int64_t now_us) override;

 private:
  // Runs fn on a connection inside one write transaction.
  template <typename Fn>
  auto write(Fn&& fn);
  // Destruction runs in reverse: the cache goes first, then the pool, and this lock last, so it
  // outlives the connections. Moving it below pool_ would break both the opening and the closing
  // order.
  sqlite::OwnerLock owner_;  // taken before the database is opened
  sqlite::Pool pool_;
  // A database rollback restores rows, not C++ objects, so a change made to this member inside a
  // write that later fails is not undone with it.
  sqlite::TokenCache tokens_;
};

}  // namespace cbn::svc
