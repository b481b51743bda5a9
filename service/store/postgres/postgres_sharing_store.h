/*
 * Keeps shares and their files in database tables, with an owner check through the vault in each
 * method but share_by_id. A share or file starts as pending, receives its object key, version and
 * hash from set_share_upload and is finished by mark_share_complete; complete_share_upload does
 * both at once. After revoke_share these writes are refused, while reads still return the share.
 */
#pragma once
// Share exports.
#include <string>

#include "store/postgres/database.h"
#include "store/sharing_store.h"

namespace cbn::svc {

class PostgresSharingStore final : public SharingStore {
 public:
  explicit PostgresSharingStore(pg::Pool& pool) : pool_(pool) {}

  bool create_share(const std::string& owner_id, const ShareRecord& share) override;
  std::optional<std::vector<ShareRecord>> list_shares(const std::string& owner_id,
                                                      const std::string& vault_id) override;
  std::optional<ShareRecord> get_share(const std::string& owner_id, const std::string& vault_id,
                                       const std::string& share_id) override;
  std::optional<ShareRecord> share_by_id(const std::string& share_id) override;
  // An empty file_id means the share's own object, here and in the two methods below.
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

 private:
  // Borrowed, so the pool must outlive the store. The object holds no other state.
  pg::Pool& pool_;
};

}  // namespace cbn::svc
