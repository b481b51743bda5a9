#pragma once
// Publishing: the owner's draft, upload and completion road, unpublishing,
// what readers may fetch, and the account brand. Published bytes are plain
// by the owner's choice; they live under keys of their own
// ("publications/<id>/<generation>/...").
#include <optional>
#include <string>
#include <vector>

#include "domain/object_upload.h"
#include "domain/vaults.h"
#include "store/metadata_store.h"
#include "store/object_store.h"
#include "store/publishing_store.h"
#include "util/clock.h"

namespace cbn::svc {

inline constexpr std::size_t kMaxTaglineChars = 80;
inline constexpr std::uint64_t kMaxLogoBytes = 262144;

struct PublishInput {
  std::string title;
  bool include_attachments = true;
  std::string branding_mode = "cobaltnest";
};

struct PublishedFileInput {
  std::string name;
  std::string content_type;
  std::int64_t size = 0;
  std::optional<std::string> node_id;
  std::optional<std::string> source_attachment_id;
};

// A public file with the type it was published under.
struct PublicFile {
  StoredObject object;
  std::string content_type;
};

class Publications {
 public:
  Publications(MetadataStore& meta, PublishingStore& store, ObjectStore& objects, const Clock& clock,
               std::uint64_t max_upload_bytes);

  // The live publication of the owner's vault; "not published" otherwise.
  PublicationState get(const std::string& owner, const std::string& vault_id);
  // Answers the publication's public id.
  std::string create(const std::string& owner, const std::string& vault_id, const PublishInput& input);
  std::string upload_payload(const std::string& owner, const std::string& vault_id, const BodySource& body);
  // The draft becomes what readers see, and the generation before it goes.
  void complete(const std::string& owner, const std::string& vault_id, const std::string& version_id,
                const std::string& checksum);
  std::string init_file(const std::string& owner, const std::string& vault_id, const PublishedFileInput& input);
  std::string upload_file(const std::string& owner, const std::string& vault_id, const std::string& file_id,
                          const BodySource& body);
  void complete_file(const std::string& owner, const std::string& vault_id, const std::string& file_id,
                     const std::string& version_id, const std::string& checksum);
  void unpublish(const std::string& owner, const std::string& vault_id);

  // Readers: only what is live.
  PublicationState public_view(const std::string& publication_id);
  StoredObject public_payload(const std::string& publication_id);
  PublicFile public_file(const std::string& publication_id, const std::string& file_id);
  // The owner's logo, only while the live publication uses custom branding.
  PublicFile public_logo(const std::string& publication_id);

  // Signed addresses of the store, when it gives them: the owner's upload of
  // the draft's payload (empty file_id) or of one file, and readers' reads
  // ("payload", "logo" or a file id) of what is live.
  std::optional<UploadAddress> upload_address(const std::string& owner, const std::string& vault_id,
                                              const std::string& file_id, const std::string& content_type);
  std::optional<std::string> public_address(const std::string& publication_id, const std::string& what);

  // Brand.
  BrandRecord brand(const std::string& user_id);
  void set_tagline(const std::string& user_id, const std::string& tagline);
  void upload_logo(const std::string& user_id, const BodySource& body);
  PublicFile logo(const std::string& user_id);
  void delete_logo(const std::string& user_id);

 private:
  PublicationGeneration draft(const std::string& owner, const std::string& vault_id);
  // Where a browser uploads the draft's payload or file straight to the store.
  std::string direct_key(const std::string& owner, const std::string& vault_id, const std::string& file_id);
  // A browser's upload pinned and checked (a negative size: any size up to
  // the limit).
  struct CheckedUpload {
    std::string key;  // pinned
    StoredDigest digest;
  };
  CheckedUpload pin_and_check(const std::string& owner, const std::string& vault_id, const std::string& file_id,
                              const std::string& version_id, std::int64_t declared_size, const std::string& checksum);
  // Checks that upload and records it as the draft's.
  void pin_direct_upload(const std::string& owner, const std::string& vault_id, const PublicationGeneration& g,
                         const std::string& file_id, const std::string& version_id, std::int64_t declared_size,
                         const std::string& checksum);
  // Hashes what is stored under key, when it has the expected size.
  void remove_all(const std::vector<std::string>& keys);
  MetadataStore& meta_;
  PublishingStore& store_;
  ObjectStore& objects_;
  const Clock& clock_;
  std::uint64_t max_upload_;
};

// "image/png", "image/jpeg" or "image/webp" by the leading bytes; nothing
// for anything else, whatever its name or declared type.
std::optional<std::string> sniff_logo_type(std::string_view bytes);

}  // namespace cbn::svc
