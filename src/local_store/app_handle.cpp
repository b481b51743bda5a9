/*
 * Works out the user's configuration and data directories once, when the handle is built, and
 * keeps them as optionals. An unknown directory becomes an error only when a caller asks for it,
 * so building the handle does not fail for want of a home.
 */
#include "local_store/app_handle.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace cbn::local_store {
namespace {

// An unset or empty HOME falls through to the password database entry of the real user id.
std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::filesystem::path(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may return -1 for "no fixed limit", hence the fallback size.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 even when no entry exists, so `found` must be checked too. Its strings
  // live in `buf`, and the path copies them before that is freed.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr && found->pw_dir != nullptr &&
      *found->pw_dir != '\0') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* fallback) {
  if (const char* value = std::getenv(variable); value != nullptr) {
    std::filesystem::path p(value);
    // A relative or empty value is ignored as if unset: XDG_DATA_HOME=data yields ~/.local/share.
    if (p.is_absolute()) return p;
  }
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / fallback;
}

}  // namespace

AppHandle AppHandle::from_environment() {
  return with_user_dirs(xdg_dir("XDG_CONFIG_HOME", ".config"), xdg_dir("XDG_DATA_HOME", ".local/share"));
}

AppHandle AppHandle::with_user_dirs(std::optional<std::filesystem::path> config_home,
                                    std::optional<std::filesystem::path> data_home, FileSystem* fs) {
  AppHandle app;
  app.config_home_ = std::move(config_home);
  app.data_home_ = std::move(data_home);
  app.fs_ = fs != nullptr ? fs : &real_file_system();
  return app;
}

Result<std::filesystem::path> AppHandle::app_config_dir() const {
  if (!config_home_) return LocalStoreError::io_text(texts::kUnknownPath);
  return *config_home_ / kAppIdentifier;
}

Result<std::filesystem::path> AppHandle::app_data_dir() const {
  if (!data_home_) return LocalStoreError::io_text(texts::kUnknownPath);
  return *data_home_ / kAppIdentifier;
}

}  // namespace cbn::local_store
