// Committing a local password change: the new profile and the re-sealed
// index are staged beside their targets and renamed into place, profile
// first. Which staging files remain tells the recovery how far it got.
#include "local_store/commands.h"
#include "local_store/file_access.h"
#include "local_store/ids.h"
#include "local_store/index_lock.h"
#include "local_store/layout.h"
#include "local_store/record_json.h"
#include "local_store/rotation_recovery.h"
#include "local_store/vault_index.h"

namespace cbn::local_store {
namespace {

void apply_entries(VaultIndex& index, const std::vector<RotatedVaultEntry>& entries) {
  for (const auto& entry : entries) {
    for (auto& meta : index.vaults) {
      if (meta.id != entry.id) continue;
      meta.title_encrypted = entry.title_encrypted;
      if (entry.vault_note_encrypted) {
        if (entry.vault_note_encrypted->empty())
          meta.vault_note_encrypted.reset();
        else
          meta.vault_note_encrypted = *entry.vault_note_encrypted;
      }
      break;
    }
  }
}

}  // namespace

Result<void> apply_local_password_rotation(const AppHandle& app, const LocalProfile& new_profile,
                                           const std::vector<RotatedVaultEntry>& updated_vaults) {
  CBN_ASSIGN_OR_RETURN(auto config, read_config(app));
  if (new_profile.username != active_user_name(config)) return LocalStoreError::invalid_username(new_profile.username);
  CBN_TRY(validate_username(new_profile.username));

  const auto lock = lock_index(app);
  CBN_ASSIGN_OR_RETURN(auto index, read_index(app));
  apply_entries(index, updated_vaults);
  CBN_ASSIGN_OR_RETURN(auto profile_file, profile_path_for(app, new_profile.username));
  CBN_ASSIGN_OR_RETURN(auto index_file, index_path(app));
  const auto profile_staging = staging_path(profile_file);
  const auto index_staging = staging_path(index_file);
  FileSystem& fs = app.fs();
  // Undoing always drops the index staging file first: a stop between the two
  // removals must still read as "not committed", never as "profile committed".
  const auto discard = [&](bool index_too) {
    if (index_too) (void)fs.remove_file(index_staging);
    (void)fs.remove_file(profile_staging);
  };

  const std::string profile_text = serialize_profile(new_profile, true);
  // Staging files are flushed, so the renames never publish unwritten data.
  if (auto ec = fs.write_file(profile_staging, as_bytes(profile_text), /*flush=*/true)) {
    discard(false);
    return io_error(ec);
  }
  auto stamped = stamp_index_for_write(app, index);
  if (!stamped.ok()) {
    discard(false);
    return stamped.error();
  }
  const std::string index_text = serialize_vault_index(*stamped);
  if (auto ec = fs.write_file(index_staging, as_bytes(index_text), /*flush=*/true)) {
    discard(true);
    return io_error(ec);
  }
  if (auto ec = fs.rename(profile_staging, profile_file)) {
    discard(true);
    return io_error(ec);
  }
  (void)fs.sync_dir(profile_file.parent_path());
  // From here the profile is committed; a failed index rename is finished by
  // the recovery, which runs before the next index read.
  if (auto ec = fs.rename(index_staging, index_file)) return io_error(ec);
  (void)fs.sync_dir(index_file.parent_path());
  return {};
}

}  // namespace cbn::local_store
