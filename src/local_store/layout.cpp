/*
 * Works out the store's paths as a chain, each step asking the one before: the configuration gives
 * the root, the root and user name give the local directory, and the vaults directory and index
 * lie below that. Profiles branch off from the configuration directory instead, so a storage
 * override moves the vaults but not the profiles. Most steps create their directory, so merely
 * asking for a path can change the disk, and the first error met is passed up unchanged.
 */
#include "local_store/layout.h"

#include "local_store/file_access.h"
#include "local_store/ids.h"
#include "local_store/record_json.h"

namespace cbn::local_store {
namespace {

// The code points with Unicode's White_Space property. The zero width space U+200B lacks it and is
// not trimmed.
bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Decodes the code point starting at i (text assumed UTF-8); answers its length.
std::size_t decode_at(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  // A sequence cut off by the end of the text is taken as one byte, so the loop below never reads
  // past the end.
  if (i + len > s.size()) len = 1;
  cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1Fu) : len == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
  return len;
}

}  // namespace

std::string trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::uint32_t cp = 0;
    const std::size_t n = decode_at(text, begin, cp);
    if (!is_white_space(cp)) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Steps back over continuation bytes to the lead byte, since decoding must start there: U+3000
    // is E3 80 80, so three bytes go at once.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::uint32_t cp = 0;
    decode_at(text, start, cp);
    if (!is_white_space(cp)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

std::optional<std::string> effective_override(const LocalStoreConfig& config) {
  if (!config.storage_dir_override) return std::nullopt;
  std::string trimmed = trim_unicode_whitespace(*config.storage_dir_override);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// A stored empty name is returned as it is; only an unset one gives the default.
std::string active_user_name(const LocalStoreConfig& config) {
  return config.active_username ? *config.active_username : std::string(kDefaultUser);
}

// Must not depend on the configuration's contents: read_config calls this, so using the override
// here would go round in a circle.
Result<std::filesystem::path> config_path(const AppHandle& app) {
  CBN_ASSIGN_OR_RETURN(auto dir, app.app_config_dir());
  CBN_TRY(create_dirs(app.fs(), dir));
  return dir / "local_store_config.json";
}

Result<std::filesystem::path> profiles_dir(const AppHandle& app) {
  CBN_ASSIGN_OR_RETURN(auto dir, app.app_config_dir());
  dir /= "profiles";
  CBN_TRY(create_dirs(app.fs(), dir));
  return dir;
}

Result<std::filesystem::path> profile_path_for(const AppHandle& app, std::string_view username) {
  // Checked before the name joins a path, because an absolute right-hand side would make operator/
  // drop the directory.
  CBN_TRY(validate_username(username));
  CBN_ASSIGN_OR_RETURN(auto dir, profiles_dir(app));
  return dir / (std::string(username) + ".json");
}

Result<std::filesystem::path> profile_path(const AppHandle& app) {
  CBN_ASSIGN_OR_RETURN(auto config, read_config(app));
  return profile_path_for(app, active_user_name(config));
}

// An override is used as the whole root, without "local" added.
Result<std::filesystem::path> root_dir(const AppHandle& app) {
  CBN_ASSIGN_OR_RETURN(auto config, read_config(app));
  if (auto override_dir = effective_override(config)) return std::filesystem::path(*override_dir);
  CBN_ASSIGN_OR_RETURN(auto data, app.app_data_dir());
  return data / "local";
}

Result<std::filesystem::path> local_dir(const AppHandle& app) {
  CBN_ASSIGN_OR_RETURN(auto config, read_config(app));
  const std::string user = active_user_name(config);
  CBN_TRY(validate_username(user));
  CBN_ASSIGN_OR_RETURN(auto root, root_dir(app));
  auto dir = root / user;
  CBN_TRY(create_dirs(app.fs(), dir));
  return dir;
}

Result<std::filesystem::path> vaults_dir(const AppHandle& app) {
  CBN_ASSIGN_OR_RETURN(auto dir, local_dir(app));
  dir /= "vaults";
  CBN_TRY(create_dirs(app.fs(), dir));
  return dir;
}

Result<std::filesystem::path> index_path(const AppHandle& app) {
  CBN_ASSIGN_OR_RETURN(auto dir, vaults_dir(app));
  return dir / "index.json";
}

Result<LocalStoreConfig> read_config(const AppHandle& app) {
  CBN_ASSIGN_OR_RETURN(auto path, config_path(app));
  CBN_ASSIGN_OR_RETURN(const bool present, exists_strict(app.fs(), path));
  // Only a missing file gives the defaults; a failed check, read or parse is returned as an error.
  if (!present) return LocalStoreConfig{};
  CBN_ASSIGN_OR_RETURN(auto text, read_text(app.fs(), path));
  return parse_config(text);
}

Result<void> write_config(const AppHandle& app, const LocalStoreConfig& config) {
  CBN_ASSIGN_OR_RETURN(auto path, config_path(app));
  return write_bytes_atomic(app.fs(), path, serialize_config(config));
}

}  // namespace cbn::local_store
