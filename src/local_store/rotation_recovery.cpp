/*
 * Brings the active user's profile and vault index back to a matching pair after an interrupted
 * password change. The file system alone tells how far the change got, so nothing else has to be
 * recorded.
 */
#include "local_store/rotation_recovery.h"

#include "local_store/file_access.h"
#include "local_store/index_lock.h"
#include "local_store/json_reader.h"
#include "local_store/layout.h"

namespace cbn::local_store {

// The suffix goes on the whole path, so index.json is staged as index.json.rotation-new in the
// same directory, where a rename can replace the target in one step.
std::filesystem::path staging_path(const std::filesystem::path& target) {
  return std::filesystem::path(json::utf8_lossy(target.string()) + ".rotation-new");
}

void recover_interrupted_rotation_locked(const AppHandle& app) {
  // If the config, profile path or user directory cannot be resolved, the function returns with
  // the staging files untouched.
  auto config = read_config(app);
  if (!config.ok()) return;
  auto profile = profile_path_for(app, active_user_name(*config));
  if (!profile.ok()) return;
  auto user_dir = local_dir(app);
  if (!user_dir.ok()) return;
  const auto index = *user_dir / "vaults" / "index.json";
  const auto profile_staging = staging_path(*profile);
  const auto index_staging = staging_path(index);
  FileSystem& fs = app.fs();
  // A staging file whose presence cannot be told is left for a later run:
  // guessing "absent" could roll an index forward under the old profile.
  const auto profile_staged = exists_strict(fs, profile_staging);
  const auto index_staged = exists_strict(fs, index_staging);
  if (!profile_staged.ok() || !index_staged.ok()) return;
  const bool has_profile_staging = *profile_staged;
  const bool has_index_staging = *index_staged;
  if (has_profile_staging) {
    if (has_index_staging) (void)fs.remove_file(index_staging);
    (void)fs.remove_file(profile_staging);
  } else if (has_index_staging) {
    if (!fs.rename(index_staging, index)) (void)fs.sync_dir(index.parent_path());
  }
}

void recover_interrupted_rotation(const AppHandle& app) {
  // Held until the function returns, so it covers the checks as well as the changes.
  const auto lock = lock_index(app);
  recover_interrupted_rotation_locked(app);
}

}  // namespace cbn::local_store
