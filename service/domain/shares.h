#pragma once
// Encrypted share exports: the owner's create, upload, complete and revoke
// road, and what a recipient with only the link may read. Expiry and
// revocation are enforced here: such a share answers "gone" and its bytes
// are not served.
#include <optional>
#include <string>
#include <vector>

#include "domain/object_upload.h"
#include "domain/vaults.h"
#include "store/metadata_store.h"
#include "store/object_store.h"
#include "store/sharing_store.h"
#include "util/clock.h"

namespace cbn::svc {

inline constexpr std::size_t kMaxHintChars = 200;

struct ShareInput {
  std::string name;
  std::string scope = "map";
  bool include_attachments = false;
  std::optional<std::string> passphrase_hint;
  std::optional<std::string> expires_at;  // RFC 3339
  std::string content_type;
  std::int64_t size_bytes = 0;
  std::string encryption_meta_json = "{}";
};

struct ShareFileInput {
  std::string name;
  std::string content_type;
  std::int64_t size = 0;
  std::optional<std::string> node_id;
  std::optional<std::string> source_attachment_id;
  std::string encryption_meta_json = "{}";
};

class Shares {
 public:
  Shares(MetadataStore& meta, SharingStore& store, ObjectStore& objects, const Clock& clock,
         std::uint64_t max_upload_bytes);

  std::vector<ShareRecord> list(const std::string& owner, const std::string& vault_id);
  ShareRecord create(const std::string& owner, const std::string& vault_id, const ShareInput& input);
  std::string upload(const std::string& owner, const std::string& vault_id, const std::string& share_id,
                     const std::string& file_id, const BodySource& body);
  void complete(const std::string& owner, const std::string& vault_id, const std::string& share_id,
                const std::string& file_id, const std::string& version_id, const std::string& checksum);
  std::string init_file(const std::string& owner, const std::string& vault_id, const std::string& share_id,
                        const ShareFileInput& input);
  void revoke(const std::string& owner, const std::string& vault_id, const std::string& share_id);
  // Signed addresses of the store, when it gives them: the owner's upload
  // of the package (empty file_id) or of one file, and the recipients' reads.
  std::optional<UploadAddress> upload_address(const ShareRecord& share, const std::string& file_id);
  std::optional<std::string> public_package_address(const std::string& share_id);
  std::optional<std::string> public_file_address(const std::string& share_id, const std::string& file_id);
  std::optional<UploadAddress> file_upload_address(const std::string& owner, const std::string& vault_id,
                                                   const std::string& share_id, const std::string& file_id) {
    if (!objects_.direct_transfers()) return std::nullopt;
    return upload_address(owned(owner, vault_id, share_id), file_id);
  }

  // Recipients.
  ShareRecord public_share(const std::string& share_id);
  StoredObject public_package(const std::string& share_id);
  ShareFileRecord public_file_record(const std::string& share_id, const std::string& file_id);
  StoredObject public_file(const std::string& share_id, const std::string& file_id);

 private:
  ShareRecord owned(const std::string& owner, const std::string& vault_id, const std::string& share_id);
  MetadataStore& meta_;
  SharingStore& store_;
  ObjectStore& objects_;
  const Clock& clock_;
  std::uint64_t max_upload_;
};

// "2026-01-02T03:04:05.678Z" or with "+00:00"; microseconds since the epoch.
std::optional<std::int64_t> parse_utc_time(const std::string& text);

}  // namespace cbn::svc
