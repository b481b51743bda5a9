#pragma once
// Files of a vault: init, upload, complete, copy, download, node change and
// deletion. Every operation stays inside one vault of one owner.
#include <optional>
#include <string>
#include <vector>

#include "domain/object_upload.h"
#include "domain/vaults.h"
#include "store/metadata_store.h"
#include "store/object_store.h"
#include "util/clock.h"

namespace cbn::svc {

struct AttachmentInit {
  std::string name;
  std::string content_type;
  std::int64_t size = 0;  // bytes of the ciphertext that will be uploaded
  std::optional<std::string> node_id;
  bool encrypted = true;
  std::string encryption_meta_json = "{}";
};

class Attachments {
 public:
  Attachments(MetadataStore& meta, ObjectStore& objects, const Clock& clock, std::uint64_t max_upload_bytes);

  std::vector<AttachmentRecord> list(const std::string& owner, const std::string& vault_id);
  AttachmentRecord init(const std::string& owner, const std::string& vault_id, const AttachmentInit& input);
  // Answers the stored upload's version id.
  std::string upload(const std::string& owner, const std::string& vault_id, const std::string& attachment_id,
                     const BodySource& body);
  AttachmentRecord complete(const std::string& owner, const std::string& vault_id, const std::string& attachment_id,
                            const std::string& version_id, const std::string& checksum_sha256);
  AttachmentRecord copy(const std::string& owner, const std::string& vault_id, const std::string& attachment_id,
                        const std::optional<std::string>& node_id);
  // A completed attachment (for the download ticket).
  AttachmentRecord available(const std::string& owner, const std::string& vault_id, const std::string& attachment_id);
  StoredObject content(const std::string& owner, const std::string& vault_id, const std::string& attachment_id);
  // `node_id` absent leaves the file where it is; a null inside moves it to the vault root.
  void set_node(const std::string& owner, const std::string& vault_id, const std::string& attachment_id,
                const std::optional<std::optional<std::string>>& node_id);
  void remove(const std::string& owner, const std::string& vault_id, const std::string& attachment_id);
  // Addresses a browser uses itself, when the store gives them.
  std::optional<UploadAddress> upload_address(const AttachmentRecord& a);
  std::optional<std::string> download_address(const AttachmentRecord& a);

 private:
  AttachmentRecord complete_direct(const std::string& owner, const AttachmentRecord& a, const std::string& version_id,
                                   const std::string& checksum);
  AttachmentRecord find(const std::string& owner, const std::string& vault_id, const std::string& attachment_id);
  MetadataStore& meta_;
  ObjectStore& objects_;
  const Clock& clock_;
  std::uint64_t max_upload_;
};

}  // namespace cbn::svc
