/*
 * Moves a profile kept as one profile.json to the per-user layout in two hops: from the storage
 * folder to the configuration folder, and from there to the file of the user it names, who becomes
 * the active user. A source is removed only once its target exists, so a failed copy is tried
 * again by a later run. The two hops meet in the configuration folder's profile.json, which is why
 * one call can do both.
 */
#include "local_store/migration.h"

#include "local_store/file_access.h"
#include "local_store/json_reader.h"
#include "local_store/layout.h"
#include "local_store/record_json.h"
#include "local_store/rotation_recovery.h"

namespace cbn::local_store {
namespace {

// The storage folder's own profile file moves to the configuration folder.
void pick_up_storage_folder_profile(const AppHandle& app, const std::filesystem::path& legacy) {
  auto config = read_config(app);
  if (!config.ok()) return;
  const auto override_dir = effective_override(*config);
  if (!override_dir) return;
  const auto source = std::filesystem::path(*override_dir) / "profile.json";
  if (!exists(app.fs(), source)) return;
  if (copy_file_atomic(app.fs(), source, legacy).ok()) (void)app.fs().remove_file(source);
}

Result<void> import_legacy_profile(const AppHandle& app, const std::filesystem::path& legacy) {
  auto read = read_config(app);
  LocalStoreConfig config = read.ok() ? *read : LocalStoreConfig{};
  // While a user is active the legacy file stays untouched and waits for a run without one.
  if (config.active_username || !exists(app.fs(), legacy)) return {};
  CBN_ASSIGN_OR_RETURN(auto text, read_text(app.fs(), legacy));
  CBN_ASSIGN_OR_RETURN(auto profile, parse_profile(text));
  CBN_ASSIGN_OR_RETURN(auto target, profile_path_for(app, profile.username));
  if (!exists(app.fs(), target)) CBN_TRY(copy_file_atomic(app.fs(), legacy, target));
  (void)app.fs().remove_file(legacy);
  config.active_username = profile.username;
  // A storage folder that named the user's own directory now names its parent,
  // so the user directory stays the folder it was.
  if (config.storage_dir_override) {
    // For user alice, " /data/Vaults/alice/ " is trimmed, loses its slash, since a path ending in
    // one has an empty filename, and is stored as "/data/Vaults".
    std::string override_text = trim_unicode_whitespace(*config.storage_dir_override);
    while (override_text.size() > 1 && override_text.back() == '/') override_text.pop_back();
    const std::filesystem::path trimmed(override_text);
    const std::string last = trimmed.filename().string();
    const std::string parent = json::utf8_lossy(trimmed.parent_path().string());
    if (json::is_valid_utf8(last) && last == profile.username && trimmed.has_parent_path() && !parent.empty()) {
      config.storage_dir_override = parent;
    }
  }
  return write_config(app, config);
}

}  // namespace

Result<void> copy_file_atomic(FileSystem& fs, const std::filesystem::path& from, const std::filesystem::path& to) {
  CBN_ASSIGN_OR_RETURN(auto bytes, read_bytes(fs, from));
  return write_bytes_atomic(fs, to, std::string_view(bytes));
}

Result<void> migrate_if_needed(const AppHandle& app) {
  CBN_ASSIGN_OR_RETURN(auto config_dir, app.app_config_dir());
  const auto legacy = config_dir / "profile.json";
  // A file already waiting in the configuration folder is imported first; picking up the other
  // would overwrite it.
  if (!exists(app.fs(), legacy)) pick_up_storage_folder_profile(app, legacy);
  CBN_TRY(import_legacy_profile(app, legacy));
  recover_interrupted_rotation(app);
  return {};
}

}  // namespace cbn::local_store
