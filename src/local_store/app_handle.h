#pragma once
// Stands for the running application: where its per-user configuration and
// data live, and the file system the store works through.
#include <filesystem>
#include <optional>

#include "local_store/file_system.h"
#include "local_store/result.h"

namespace cbn::local_store {

inline constexpr const char* kAppIdentifier = "com.cobaltnest.desktop";

class AppHandle {
 public:
  // XDG rules: $XDG_CONFIG_HOME / $XDG_DATA_HOME when absolute, else
  // ~/.config and ~/.local/share. Without a home the directories stay unknown.
  static AppHandle from_environment();
  // The user's configuration and data directories given directly (tests); the
  // application identifier is joined to each. `fs` must outlive the handle;
  // null means the real file system.
  static AppHandle with_user_dirs(std::optional<std::filesystem::path> config_home,
                                  std::optional<std::filesystem::path> data_home, FileSystem* fs = nullptr);

  // The application configuration and data directories; "unknown path" when
  // they cannot be determined. Neither is created here.
  Result<std::filesystem::path> app_config_dir() const;
  Result<std::filesystem::path> app_data_dir() const;

  FileSystem& fs() const { return *fs_; }

 private:
  std::optional<std::filesystem::path> config_home_;
  std::optional<std::filesystem::path> data_home_;
  FileSystem* fs_ = nullptr;
};

}  // namespace cbn::local_store
