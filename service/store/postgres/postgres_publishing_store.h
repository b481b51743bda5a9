/*
 * Keeps vault publications and account brands behind the PublishingStore interface. A publication
 * points at up to two generations, one live and one draft: start_draft opens a draft,
 * add_draft_file and the upload calls fill it, and publish_draft makes it live. The calls that
 * fill or publish a draft are tied to a generation id and change nothing once that generation is
 * no longer the vault's draft. The class works on the database alone, so calls that drop or
 * replace stored objects return the keys and leave the objects to the caller.
 */
#pragma once
// Publications and the account brand.
#include <string>

#include "store/postgres/database.h"
#include "store/publishing_store.h"

namespace cbn::svc {

class PostgresPublishingStore final : public PublishingStore {
 public:
  // Keeps a reference only, so the pool must outlive the store.
  explicit PostgresPublishingStore(pg::Pool& pool) : pool_(pool) {}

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
  // The one-step way to finish a file. The other is set_draft_upload followed by
  // mark_draft_file_complete with the same version.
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
  // Returns the key of the logo removed, or no value if there was none.
  std::optional<std::string> clear_logo(const std::string& user_id) override;

 private:
  pg::Pool& pool_;
};

}  // namespace cbn::svc
