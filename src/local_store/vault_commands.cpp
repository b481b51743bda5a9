// The vault commands of the local backend: records in the index, content
// files beside it, and the storage figures.
#include <openssl/crypto.h>

#include "local_store/clock.h"
#include "local_store/commands.h"
#include "local_store/content_files.h"
#include "local_store/file_access.h"
#include "local_store/ids.h"
#include "local_store/index_lock.h"
#include "local_store/layout.h"
#include "local_store/storage_init.h"
#include "local_store/vault_index.h"

namespace cbn::local_store {
namespace {

// Returns a pointer into the vector of the index, or null when no record has the id. It is valid
// only while the index lives and its vector is neither grown nor shrunk.
LocalVaultMeta* find_vault(VaultIndex& index, const std::string& id) {
  for (auto& meta : index.vaults) {
    if (meta.id == id) return &meta;
  }
  return nullptr;
}

// A file that is already gone counts as success, so a deletion that stopped halfway can be
// repeated.
Result<void> remove_if_exists(FileSystem& fs, const std::filesystem::path& path) {
  if (!exists(fs, path)) return {};
  if (auto ec = fs.remove_file(path)) return io_error(ec);
  return {};
}

}  // namespace

Result<std::vector<LocalVaultMeta>> list_local_vaults(const AppHandle& app) {
  // Initialisation takes the index lock itself, so in every command it must finish before
  // lock_index is called.
  CBN_TRY(ensure_storage_initialized(app));
  const auto lock = lock_index(app);
  CBN_ASSIGN_OR_RETURN(auto index, read_index(app));
  // The explicit move is needed because a member of a local is returned, which would otherwise be
  // copied.
  return std::move(index.vaults);
}

Result<std::string> save_local_vault(const AppHandle& app, const std::string& title_encrypted,
                                     const std::string& eph_classical_public, const std::string& eph_pq_ciphertext,
                                     const std::string& wrapped_dek) {
  CBN_TRY(ensure_storage_initialized(app));
  // The lock is held from the read to the write. Without it two commands could start from the same
  // index, and the later write would drop the other's record.
  const auto lock = lock_index(app);
  CBN_ASSIGN_OR_RETURN(auto index, read_index(app));
  LocalVaultMeta meta;
  meta.id = new_uuid_v4();
  meta.title_encrypted = title_encrypted;
  meta.eph_classical_public = eph_classical_public;
  meta.eph_pq_ciphertext = eph_pq_ciphertext;
  meta.wrapped_dek = wrapped_dek;
  meta.max_versions = 50;
  meta.created_at = now_rfc3339();
  // Copied rather than taken from the clock again, so a new record has two equal times.
  meta.updated_at = meta.created_at;
  // The id is saved first, because the record holding it is moved into the index on the next line.
  std::string id = meta.id;
  index.vaults.push_back(std::move(meta));
  CBN_TRY(write_index(app, index));
  return id;
}

Result<LocalVaultMeta> get_local_vault_detail(const AppHandle& app, const std::string& id) {
  CBN_TRY(ensure_storage_initialized(app));
  const auto lock = lock_index(app);
  CBN_ASSIGN_OR_RETURN(auto index, read_index(app));
  if (auto* meta = find_vault(index, id)) return std::move(*meta);
  return LocalStoreError::absent(texts::vault_not_found(id));
}

// Fields absent from the update keep their value, and an unknown id fails before anything is
// written. Only a new title or a new wrapped key changes updated_at; notes, modes and the version
// limit do not. All changes reach the disk in one index write, so either all of them are stored or
// none.
Result<void> update_local_vault_meta(const AppHandle& app, const std::string& id, const VaultMetaUpdate& update) {
  CBN_TRY(ensure_storage_initialized(app));
  const auto lock = lock_index(app);
  CBN_ASSIGN_OR_RETURN(auto index, read_index(app));
  LocalVaultMeta* meta = find_vault(index, id);
  if (meta == nullptr) return LocalStoreError::absent(texts::vault_not_found(id));
  // The colour is accepted from the page and never kept: every index write clears it.
  if (update.vault_note_encrypted) meta->vault_note_encrypted = *update.vault_note_encrypted;
  if (update.vault_sharing_mode) meta->vault_sharing_mode = *update.vault_sharing_mode;
  if (update.vault_encryption_mode) meta->vault_encryption_mode = *update.vault_encryption_mode;
  // Zero is raised to 1, so a request for 0 stores 1 while a request for 5 stores 5.
  if (update.max_versions) meta->max_versions = *update.max_versions == 0 ? 1 : *update.max_versions;
  if (update.title_encrypted) {
    meta->title_encrypted = *update.title_encrypted;
    meta->updated_at = now_rfc3339();
  }
  if (update.eph_classical_public) meta->eph_classical_public = *update.eph_classical_public;
  if (update.eph_pq_ciphertext) meta->eph_pq_ciphertext = *update.eph_pq_ciphertext;
  if (update.wrapped_dek) {
    meta->wrapped_dek = *update.wrapped_dek;
    meta->updated_at = now_rfc3339();
  }
  return write_index(app, index);
}

// Removes the record first and the files after it. If a later step fails, files without a record
// remain, never a listed vault whose content this call has removed. An unknown id is no error: the
// index is written back and leftover files under that id are still deleted, so calling again
// completes a broken-off deletion.
Result<void> delete_local_vault(const AppHandle& app, const std::string& id) {
  CBN_TRY(ensure_storage_initialized(app));
  const auto lock = lock_index(app);
  CBN_ASSIGN_OR_RETURN(auto index, read_index(app));
  std::erase_if(index.vaults, [&](const LocalVaultMeta& meta) { return meta.id == id; });
  CBN_TRY(write_index(app, index));
  FileSystem& fs = app.fs();
  CBN_ASSIGN_OR_RETURN(auto content, blob_path(app, id));
  CBN_TRY(remove_if_exists(fs, content));
  // Content may also lie at the legacy path, so both places are cleared.
  CBN_ASSIGN_OR_RETURN(auto legacy, legacy_blob_path(app, id));
  CBN_TRY(remove_if_exists(fs, legacy));
  CBN_ASSIGN_OR_RETURN(auto attachments, attachments_dir(app, id));
  if (exists(fs, attachments)) CBN_TRY(remove_tree(fs, attachments));
  return {};
}

// Puts the new content in place before the legacy file is removed, so a failure in between still
// leaves a copy to read. The index lock is taken only for the update of the time, not while the
// content is written. The id need not be in the index: the content is stored anyway and no record
// is added.
Result<void> save_local_vault_blob(const AppHandle& app, const std::string& id, const std::vector<std::uint8_t>& blob) {
  CBN_TRY(ensure_storage_initialized(app));
  CBN_ASSIGN_OR_RETURN(auto content, blob_path(app, id));
  // The index write below flushes the same folder, and with it this rename.
  CBN_TRY(write_bytes_atomic(app.fs(), content, std::span<const std::uint8_t>(blob), /*sync_folder=*/false));
  // The lambda catches the early returns of the macros. Without it a failing step would leave the
  // whole function and skip the sync below.
  const auto result = [&]() -> Result<void> {
    CBN_ASSIGN_OR_RETURN(auto legacy, legacy_blob_path(app, id));
    CBN_TRY(remove_if_exists(app.fs(), legacy));
    const auto lock = lock_index(app);
    CBN_ASSIGN_OR_RETURN(auto index, read_index(app));
    if (auto* meta = find_vault(index, id)) meta->updated_at = now_rfc3339();
    return write_index(app, index);
  }();
  // On failure the index write may never have flushed the folder, so the rename of the content is
  // made durable here. An error of this sync is dropped, and the caller gets the first one.
  if (!result.ok()) (void)app.fs().sync_dir(content.parent_path());
  return result;
}

// Works from the files alone, without the index or its lock, so content is returned even when no
// record has the id.
Result<std::vector<std::uint8_t>> get_local_vault_blob(const AppHandle& app, const std::string& id) {
  CBN_TRY(ensure_storage_initialized(app));
  CBN_ASSIGN_OR_RETURN(auto path, existing_blob_path(app, id));
  if (!exists(app.fs(), path)) return LocalStoreError::absent(texts::blob_not_found(id));
  CBN_ASSIGN_OR_RETURN(auto bytes, read_bytes(app.fs(), path));
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

Result<LocalStorageSummary> get_local_storage_summary(const AppHandle& app) {
  CBN_TRY(ensure_storage_initialized(app));
  CBN_ASSIGN_OR_RETURN(auto user_dir, local_dir(app));
  LocalStorageSummary summary;
  // Measured over the user's whole folder and before the lock is taken. The total therefore
  // includes the index and other files, and need not equal the sum of the vault sizes.
  CBN_ASSIGN_OR_RETURN(summary.total_bytes, dir_size_recursive(app.fs(), user_dir));
  const auto lock = lock_index(app);
  CBN_ASSIGN_OR_RETURN(auto index, read_index(app));
  for (const auto& meta : index.vaults) {
    CBN_ASSIGN_OR_RETURN(auto path, existing_blob_path(app, meta.id));
    // A vault without content stays at 0 and is still listed. The count follows from the size, so
    // an empty file also reports 0, and a file of 10 bytes reports 1 and 10.
    std::uint64_t size = 0;
    if (exists(app.fs(), path)) {
      const auto info = app.fs().status(path);
      // The file can vanish between the two calls, since content is not guarded by the index lock
      // alone. The whole summary then fails rather than showing a wrong size.
      if (!info) return LocalStoreError::io_errno(ENOENT);
      size = info->size;
    }
    summary.vaults.push_back({meta.id, meta.title_encrypted, size > 0 ? 1u : 0u, size});
  }
  return summary;
}

// A missing record, a record without a MAC and a MAC that does not match are ordinary answers; an
// error means that the check itself could not be made. The MAC is computed from the index record,
// and the content file is not read here.
Result<VaultIntegrityResult> verify_local_vault_integrity(const AppHandle& app, const std::string& id) {
  CBN_TRY(ensure_storage_initialized(app));
  const auto lock = lock_index(app);
  CBN_ASSIGN_OR_RETURN(auto index, read_index(app));
  const LocalVaultMeta* meta = find_vault(index, id);
  if (meta == nullptr) return VaultIntegrityResult::NotFound;
  if (!meta->entry_mac) return VaultIntegrityResult::MissingMac;
  // Reached only when there is a stored MAC to compare, so the earlier answers do not touch the
  // key.
  CBN_ASSIGN_OR_RETURN(auto key, load_or_create_mac_key(app));
  const std::string expected = compute_entry_mac(key, *meta);
  // The lengths are compared first because CRYPTO_memcmp reads the same number of bytes from both
  // sides; a shorter stored value would be read past its end.
  const std::string& stored = *meta->entry_mac;
  // Compared in constant time, so timing tells nothing about a forged MAC.
  const bool same =
      stored.size() == expected.size() && CRYPTO_memcmp(stored.data(), expected.data(), expected.size()) == 0;
  return same ? VaultIntegrityResult::Ok : VaultIntegrityResult::Tampered;
}

}  // namespace cbn::local_store
