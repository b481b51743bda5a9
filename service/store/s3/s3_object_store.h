#pragma once
// Objects in one S3 bucket with versioning on. Keys are the service's own;
// a pinned key "<key>#<version>" names one stored version. Browsers upload
// and download by presigned addresses; the service's own writes (vault
// content, logos, copies) are spooled to a local file and sent by one
// signed PUT.
#include <filesystem>
#include <memory>

#include "store/object_store.h"
#include "store/s3/s3_client.h"
#include "util/clock.h"

namespace cbn::svc {

struct S3Settings {
  std::string endpoint;  // "http://127.0.0.1:7480"
  std::string bucket;
  std::string region = "us-east-1";
  std::string access_key;
  std::string secret_key;
  std::int64_t upload_expiry_s = 15 * 60;
  std::int64_t download_expiry_s = 5 * 60;
};

class S3ObjectStore final : public ObjectStore {
 public:
  // Checks that the bucket answers and turns its versioning on; throws with
  // the reason when it cannot.
  S3ObjectStore(const S3Settings& settings, std::filesystem::path spool_dir, const Clock& clock);

  std::unique_ptr<ObjectWriter> create(const std::string& key) override;
  std::unique_ptr<ObjectReader> open(const std::string& key) override;
  void copy(const std::string& from_key, const std::string& to_key) override;
  void remove(const std::string& key) override;
  std::vector<StoredObjectInfo> list() override;

  std::optional<UploadAddress> upload_address(const std::string& key, const std::string& content_type,
                                              std::uint64_t size) override;
  std::optional<std::string> download_address(const std::string& key, const std::string& content_type,
                                              const std::string& file_name) override;
  std::optional<PinnedUpload> pin_upload(const std::string& key, const std::string& version_id) override;
  bool direct_transfers() const override { return true; }

  // The store's origin, for the content policy of pages that reach it.
  std::string origin() const { return client_->endpoint().origin(); }

 private:
  // Also answers the stored version's id and its Last-Modified when asked.
  std::unique_ptr<ObjectReader> open_at(const std::string& key, std::string* version, std::string* modified);
  std::unique_ptr<s3::Client> client_;
  std::filesystem::path spool_;
  const Clock& clock_;
  S3Settings settings_;
};

}  // namespace cbn::svc
