#pragma once
// Publications and the account brand. A publication keeps one live
// generation (what readers see) and at most one draft (a publish under way);
// a draft becomes live whole, in one step, and the generation it replaces
// goes with all of its files.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cbn::svc {

struct PublicationFileRecord {
  std::string id;
  std::string generation_id;
  std::optional<std::string> source_attachment_id;
  std::optional<std::string> node_id;
  std::string name;
  std::string content_type;
  std::int64_t size_bytes = 0;            // plain size as declared at init
  std::optional<std::string> object_key;  // the upload being checked, or the complete file
  std::optional<std::string> upload_version;
  std::optional<std::string> sha256;
  bool complete = false;
  std::int64_t created_us = 0;
};

struct PublicationGeneration {
  std::string id;
  std::string title;
  bool include_attachments = true;
  std::string branding_mode = "cobaltnest";
  std::optional<std::string> payload_key;
  std::optional<std::string> payload_version;
  std::int64_t payload_size = 0;
  std::optional<std::string> payload_sha256;
  std::int64_t created_us = 0;
  std::optional<std::int64_t> published_us;
  std::vector<PublicationFileRecord> files;  // in upload order
};

struct PublicationState {
  std::string id;  // the public id; it stays across republishing
  std::string vault_id;
  std::string owner_id;
  std::optional<PublicationGeneration> live;
  std::optional<PublicationGeneration> draft;
};

struct StartedDraft {
  std::string publication_id;
  std::vector<std::string> removed_keys;  // of a draft it replaced
};

struct BrandRecord {
  std::string tagline;
  std::optional<std::string> logo_key;
  std::optional<std::string> logo_content_type;
};

class PublishingStore {
 public:
  virtual ~PublishingStore() = default;

  // The owner's publication of a vault, or nothing.
  virtual std::optional<PublicationState> publication_of(const std::string& owner_id, const std::string& vault_id) = 0;
  // By public id, for readers.
  virtual std::optional<PublicationState> publication_by_id(const std::string& publication_id) = 0;
  // Opens a new draft (replacing an unfinished one); makes the publication
  // under new_publication_id when the vault has none. Nothing when the vault
  // is not the owner's.
  virtual std::optional<StartedDraft> start_draft(const std::string& owner_id, const std::string& vault_id,
                                                  const std::string& new_publication_id,
                                                  const PublicationGeneration& draft) = 0;
  // False unless generation_id is still the vault's draft.
  virtual bool add_draft_file(const std::string& owner_id, const std::string& vault_id,
                              const PublicationFileRecord& file) = 0;
  // Points the draft's payload (file_id empty) or one of its files at a new
  // upload. Answers the key it pointed at before (empty when none), or
  // nothing when that draft or file is gone or the file already complete.
  virtual std::optional<std::string> set_draft_upload(const std::string& owner_id, const std::string& vault_id,
                                                      const std::string& generation_id, const std::string& file_id,
                                                      const std::string& version, const std::string& sha256,
                                                      const std::string& key, std::int64_t size) = 0;
  virtual bool mark_draft_file_complete(const std::string& owner_id, const std::string& vault_id,
                                        const std::string& generation_id, const std::string& file_id,
                                        const std::string& version) = 0;
  // A browser's upload of a draft file verified: names that stored version
  // (key, pinned) and marks the file complete in one step, only while
  // generation_id is the draft and the file is not complete and still names
  // read_key (nothing: no upload yet), as the caller read it. False when
  // another step changed it.
  virtual bool complete_draft_file_upload(const std::string& owner_id, const std::string& vault_id,
                                          const std::string& generation_id, const std::string& file_id,
                                          const std::optional<std::string>& read_key, const std::string& version,
                                          const std::string& sha256, const std::string& key) = 0;
  // Makes the draft live; answers the object keys of the generation it
  // replaced, or nothing when generation_id is no longer the draft or its
  // payload is no longer payload_key (the one the caller checked).
  virtual std::optional<std::vector<std::string>> publish_draft(const std::string& owner_id,
                                                                const std::string& vault_id,
                                                                const std::string& generation_id,
                                                                const std::string& payload_key,
                                                                std::int64_t now_us) = 0;
  // Answers every object key of the publication, or nothing when there is none.
  virtual std::optional<std::vector<std::string>> delete_publication(const std::string& owner_id,
                                                                     const std::string& vault_id) = 0;

  virtual BrandRecord brand(const std::string& user_id) = 0;
  virtual void set_tagline(const std::string& user_id, const std::string& tagline) = 0;
  // Answer the logo key they replaced or removed, if any.
  virtual std::optional<std::string> set_logo(const std::string& user_id, const std::string& key,
                                              const std::string& content_type) = 0;
  virtual std::optional<std::string> clear_logo(const std::string& user_id) = 0;
};

}  // namespace cbn::svc
