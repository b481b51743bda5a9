/*
 * Every public operation starts from the owner's id, so a vault is addressed as an owner and vault
 * pair and not by its id alone. Content goes in through upload, which returns a VersionRecord, and
 * comes back through read_blob, which also reads older versions. Records and content live in
 * separate stores, both shared with the caller.
 */
#pragma once
// Vault records, their content versions and storage use.
#include <functional>
#include <string>
#include <vector>

#include "domain/object_upload.h"
#include "store/metadata_store.h"
#include "store/object_store.h"
#include "util/clock.h"

namespace cbn::svc {

// Counters start at zero and the list empty, so an owner with nothing stored needs no special
// case.
struct StorageSummary {
  std::int64_t total_bytes = 0;
  std::int64_t attachment_count = 0;
  std::int64_t attachment_bytes = 0;
  std::vector<VaultUsage> vaults;
};

class Vaults {
 public:
  Vaults(MetadataStore& meta, ObjectStore& objects, const Clock& clock, std::uint64_t max_upload_bytes);

  std::vector<VaultRecord> list(const std::string& owner);
  VaultRecord get(const std::string& owner, const std::string& vault_id);
  std::string create(const std::string& owner, const VaultKeysUpdate& input);
  void update(const std::string& owner, const std::string& vault_id, const VaultKeysUpdate& input);
  void update_meta(const std::string& owner, const std::string& vault_id, const VaultMetaUpdate& input);
  void remove(const std::string& owner, const std::string& vault_id);

  // Stores the body as the vault's new current version.
  VersionRecord upload(const std::string& owner, const std::string& vault_id, const BodySource& body);
  // The current content, or the given version's.
  StoredObject read_blob(const std::string& owner, const std::string& vault_id, const std::string& version_id);
  std::vector<VersionRecord> versions(const std::string& owner, const std::string& vault_id);
  void delete_version(const std::string& owner, const std::string& vault_id, const std::string& version_id);
  StorageSummary storage(const std::string& owner);

 private:
  void check_id(const std::string& vault_id) const;
  void drop_objects(const std::vector<std::string>& keys);
  // The stores and the clock are held by reference and not owned: they must outlive this object.
  MetadataStore& meta_;
  ObjectStore& objects_;
  const Clock& clock_;
  std::uint64_t max_upload_;
};

}  // namespace cbn::svc
