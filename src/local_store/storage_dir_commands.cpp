// Which folder holds the users' directories, and the environment probe the
// storage-folder panel asks.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "local_store/commands.h"
#include "local_store/file_access.h"
#include "local_store/json_reader.h"
#include "local_store/layout.h"
#include "local_store/migration.h"
#include "local_store/storage_init.h"

namespace cbn::local_store {

// The result of the migration is ignored, so a failed one does not keep the caller from learning
// which folder is in use.
Result<LocalStorageDirInfo> get_local_storage_dir(const AppHandle& app) {
  (void)migrate_if_needed(app);
  CBN_ASSIGN_OR_RETURN(auto config, read_config(app));
  CBN_ASSIGN_OR_RETURN(auto root, root_dir(app));
  return LocalStorageDirInfo{json::utf8_lossy(root.string()), effective_override(config).has_value()};
}

// The order of steps matters: both text checks run before anything is created, and the folder is
// created before the config is written. A path that cannot be created therefore leaves the
// previous setting in place.
Result<LocalStorageDirInfo> set_local_storage_dir(const AppHandle& app, const std::string& path) {
  const std::string trimmed = trim_unicode_whitespace(path);
  if (trimmed.empty()) return LocalStoreError::io_text(texts::kStorageFolderEmpty);
  if (!std::filesystem::path(trimmed).is_absolute()) return LocalStoreError::io_text(texts::kStorageFolderNotAbsolute);
  CBN_TRY(create_dirs(app.fs(), trimmed));
  CBN_ASSIGN_OR_RETURN(auto config, read_config(app));
  config.storage_dir_override = trimmed;
  CBN_TRY(write_config(app, config));
  // Runs after the config is written, so that it prepares the newly chosen folder and not the
  // previous one.
  CBN_TRY(ensure_storage_initialized(app));
  return get_local_storage_dir(app);
}

// Clears only the setting. The folder used until now keeps its files, and choosing it again makes
// them visible again.
Result<LocalStorageDirInfo> reset_local_storage_dir(const AppHandle& app) {
  CBN_ASSIGN_OR_RETURN(auto config, read_config(app));
  config.storage_dir_override.reset();
  CBN_TRY(write_config(app, config));
  CBN_TRY(ensure_storage_initialized(app));
  return get_local_storage_dir(app);
}

std::optional<std::string> pick_local_storage_dir(FolderPicker& picker) { return picker.pick_folder(); }

// Takes the path as an argument so that tests can supply their own file. A file that is missing,
// unreadable or not valid UTF-8 answers false.
bool is_wsl_environment(const std::filesystem::path& osrelease) {
  std::ifstream in(osrelease, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !json::is_valid_utf8(text)) return false;
  // No character outside ASCII lower-cases into a run of these ASCII
  // letters, so ASCII folding finds exactly what full Unicode folding would.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  // Matches anywhere in the text, so "4.4.0-19041-MicroSoft" counts once it is folded to lower
  // case.
  return text.find("microsoft") != std::string::npos;
}

}  // namespace cbn::local_store
