#pragma once
// The web view's storage folders hold the session tokens: they are the
// user's alone. The engine creates its files with the process's umask, so
// the folder itself is what keeps other users out; the modes of what lies
// inside are mended at every start as well.
#include <string>
#include <vector>

namespace cbn::desktop {

struct PrivateFolderResult {
  std::string error;                  // the folder could not be made private: empty on success
  std::vector<std::string> warnings;  // entries inside whose mode could not be mended
};

// Creates `path` (and missing parents) as 0700, or mends an existing one to
// 0700; inside it every folder becomes 0700 and every file loses its group
// and other bits (0644 becomes 0600). Symbolic links are left alone and not
// followed.
PrivateFolderResult prepare_private_folder(const std::string& path);

}  // namespace cbn::desktop
