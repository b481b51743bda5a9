// Local profiles, one file per user, and which of them is active.
#include <algorithm>
#include <set>

#include "local_store/commands.h"
#include "local_store/file_access.h"
#include "local_store/ids.h"
#include "local_store/index_lock.h"
#include "local_store/json_reader.h"
#include "local_store/layout.h"
#include "local_store/migration.h"
#include "local_store/record_json.h"
#include "local_store/rotation_recovery.h"
#include "local_store/storage_init.h"
#include "local_store/vault_index.h"

namespace cbn::local_store {
namespace {

Result<LocalProfile> read_profile_file(FileSystem& fs, const std::filesystem::path& path) {
  CBN_ASSIGN_OR_RETURN(auto text, read_text(fs, path));
  return parse_profile(text);
}

Result<void> set_active(const AppHandle& app, const std::optional<std::string>& user) {
  CBN_ASSIGN_OR_RETURN(auto config, read_config(app));
  config.active_username = user;
  return write_config(app, config);
}

bool is_file_id(std::string_view name) { return !name.empty() && validate_file_id("vault", name).ok(); }

// "<stem>.tmp-<uuid>": a leftover of an interrupted atomic write.
bool is_temporary_of(std::string_view name, std::string_view stem) {
  const std::string prefix = std::string(stem) + ".tmp-";
  return name.size() == prefix.size() + 36 && name.substr(0, prefix.size()) == prefix;
}

using VaultIds = std::set<std::string, std::less<>>;

// A content file, legacy content file or temporary file of a vault the
// index names; the index itself, its staging and temporary files.
bool is_store_vault_file(std::string_view name, const VaultIds& ids) {
  if (name == "index.json" || name == "index.json.rotation-new" || name == "index.lock" ||
      is_temporary_of(name, "index")) {
    return true;
  }
  for (const std::string_view ext : {".md", ".bin"}) {
    if (name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext &&
        ids.count(name.substr(0, name.size() - ext.size())) != 0) {
      return true;
    }
  }
  const auto dot = name.find(".tmp-");
  return dot != std::string_view::npos && ids.count(name.substr(0, dot)) != 0 &&
         is_temporary_of(name, name.substr(0, dot));
}

bool is_store_attachment_file(std::string_view name) {
  if (name.size() > 4 && name.substr(name.size() - 4) == ".bin" && is_file_id(name.substr(0, name.size() - 4)))
    return true;
  const auto dot = name.find(".tmp-");
  return dot != std::string_view::npos && is_file_id(name.substr(0, dot)) && is_temporary_of(name, name.substr(0, dot));
}

bool is_store_user_file(std::string_view name) {
  return name == "meta.json" || name == "index_mac_key.json" || is_temporary_of(name, "meta") ||
         is_temporary_of(name, "index_mac_key");
}

// Removes, from one folder, the regular files `owned` accepts.
template <class Owned>
Result<void> remove_owned_files(FileSystem& fs, const std::filesystem::path& dir, Owned owned) {
  std::vector<std::string> names;
  if (auto ec = fs.list_dir(dir, names)) return io_error(ec);
  for (const auto& name : names) {
    const auto info = fs.link_status(dir / name);
    if (!info || !info->is_regular || !owned(name)) continue;
    if (auto ec = fs.remove_file(dir / name)) return io_error(ec);
  }
  return {};
}

void remove_dir_if_empty(FileSystem& fs, const std::filesystem::path& dir) {
  std::vector<std::string> names;
  if (!fs.list_dir(dir, names) && names.empty()) (void)fs.remove_empty_dir(dir);
}

// What the store keeps in a user directory, and nothing else: a storage
// folder may be one the user also keeps their own files in, so a file is
// removed only when its name is one the store gives, for a vault the index
// names. An unreadable index leaves every content file in place.
Result<void> remove_user_store_files(const AppHandle& app, const std::filesystem::path& user_dir) {
  FileSystem& fs = app.fs();
  const auto lock = lock_index(app);
  VaultIds ids;
  if (auto index = read_index(app); index.ok()) {
    for (const auto& meta : index->vaults) {
      if (is_file_id(meta.id)) ids.insert(meta.id);
    }
  }
  const auto vaults = user_dir / "vaults";
  const auto attachments = vaults / "attachments";
  if (const auto info = fs.link_status(attachments); info && info->is_directory) {
    for (const auto& id : ids) {
      const auto folder = attachments / id;
      const auto folder_info = fs.link_status(folder);
      if (!folder_info || !folder_info->is_directory) continue;
      CBN_TRY(remove_owned_files(fs, folder, is_store_attachment_file));
      remove_dir_if_empty(fs, folder);
    }
    remove_dir_if_empty(fs, attachments);
  }
  if (const auto info = fs.link_status(vaults); info && info->is_directory) {
    CBN_TRY(remove_owned_files(fs, vaults, [&](std::string_view name) { return is_store_vault_file(name, ids); }));
    remove_dir_if_empty(fs, vaults);
  }
  CBN_TRY(remove_owned_files(fs, user_dir, is_store_user_file));
  remove_dir_if_empty(fs, user_dir);
  return {};
}

}  // namespace

Result<std::optional<LocalProfile>> get_local_profile(const AppHandle& app) {
  (void)migrate_if_needed(app);
  CBN_TRY(ensure_storage_initialized(app));
  CBN_ASSIGN_OR_RETURN(auto path, profile_path(app));
  if (!exists(app.fs(), path)) return std::optional<LocalProfile>{};
  CBN_ASSIGN_OR_RETURN(auto profile, read_profile_file(app.fs(), path));
  return std::optional<LocalProfile>(std::move(profile));
}

Result<void> save_local_profile(const AppHandle& app, const LocalProfile& profile) {
  CBN_ASSIGN_OR_RETURN(auto path, profile_path_for(app, profile.username));
  CBN_TRY(write_bytes_atomic(app.fs(), path, serialize_profile(profile, true)));
  CBN_TRY(set_active(app, profile.username));
  return ensure_storage_initialized(app);
}

Result<LocalProfile> set_active_user(const AppHandle& app, const std::string& username) {
  CBN_ASSIGN_OR_RETURN(auto path, profile_path_for(app, username));
  if (!exists(app.fs(), path)) return LocalStoreError::absent(texts::profile_not_found(username));
  // Read before switching: a profile that cannot be read leaves the previous
  // user active, so a failed switch really changed nothing.
  CBN_ASSIGN_OR_RETURN(auto profile, read_profile_file(app.fs(), path));
  CBN_ASSIGN_OR_RETURN(auto before, read_config(app));
  LocalStoreConfig after = before;
  after.active_username = username;
  CBN_TRY(write_config(app, after));
  if (auto init = ensure_storage_initialized(app); !init.ok()) {
    (void)write_config(app, before);
    return init.error();
  }
  return profile;
}

Result<std::vector<std::string>> list_local_profiles(const AppHandle& app) {
  (void)migrate_if_needed(app);
  CBN_ASSIGN_OR_RETURN(auto dir, profiles_dir(app));
  std::vector<std::string> entries;
  if (auto ec = app.fs().list_dir(dir, entries)) return io_error(ec);
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    const auto info = app.fs().status(dir / entry);
    if (!info || !info->is_regular) continue;
    const auto dot = entry.rfind('.');
    if (dot == std::string::npos || dot == 0 || entry.substr(dot + 1) != "json") continue;
    std::string name = entry.substr(0, dot);
    if (!json::is_valid_utf8(name)) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

Result<void> delete_local_profile(const AppHandle& app) {
  if (auto path = profile_path(app); path.ok() && exists(app.fs(), *path)) (void)app.fs().remove_file(*path);
  CBN_ASSIGN_OR_RETURN(auto user_dir, local_dir(app));
  if (exists(app.fs(), user_dir)) CBN_TRY(remove_user_store_files(app, user_dir));
  // Reported: a configuration that still names the deleted user would bring
  // it back as the active user at the next start.
  return set_active(app, std::nullopt);
}

}  // namespace cbn::local_store
