#pragma once
// Where every store file lives, and the store configuration file. Nothing is
// kept between calls: each operation reads the configuration afresh.
#include <filesystem>
#include <string>

#include "local_store/app_handle.h"
#include "local_store/records.h"
#include "local_store/result.h"

namespace cbn::local_store {

inline constexpr const char* kDefaultUser = "default";

// Trimmed of Unicode white space at both ends.
std::string trim_unicode_whitespace(std::string_view text);
// The trimmed override when it is set and not blank.
std::optional<std::string> effective_override(const LocalStoreConfig& config);

Result<std::filesystem::path> config_path(const AppHandle& app);
Result<std::filesystem::path> profiles_dir(const AppHandle& app);
Result<std::filesystem::path> profile_path_for(const AppHandle& app, std::string_view username);
Result<std::filesystem::path> profile_path(const AppHandle& app);
Result<std::filesystem::path> root_dir(const AppHandle& app);
Result<std::filesystem::path> local_dir(const AppHandle& app);
Result<std::filesystem::path> vaults_dir(const AppHandle& app);
Result<std::filesystem::path> index_path(const AppHandle& app);

Result<LocalStoreConfig> read_config(const AppHandle& app);
Result<void> write_config(const AppHandle& app, const LocalStoreConfig& config);

// The active user's name as stored, or "default".
std::string active_user_name(const LocalStoreConfig& config);

}  // namespace cbn::local_store
