/*
 * Creates a folder tree if needed and strips group and other access from it and what it holds. The
 * root comes first, and a failure there ends the work with an error; failures further in only add
 * warnings, and the walk goes on where it can.
 */
#include "lib/private_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace cbn::desktop {
namespace {

namespace fs = std::filesystem;

std::string failure(const char* operation, const fs::path& path, int error) {
  return std::string(operation) + " " + path.string() + ": " + std::strerror(error);
}

// Missing folders on the way are made 0700 too: they are the program's own.
int make_folders(const fs::path& path) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link at this place gives ENOTDIR even when it
  // points to a folder.
  if (::lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  if (path.has_parent_path() && path.parent_path() != path) {
    if (const int error = make_folders(path.parent_path())) return error;
  }
  // EEXIST is accepted because another process may have created the folder since the lstat.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

// Takes the group and other bits away; an entry already private is not touched.
int make_private(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno;
  if (S_ISLNK(st.st_mode)) return 0;
  const mode_t mode = st.st_mode & 07777;
  // Files keep only their owner bits, so 0640 becomes 0600 and 0444 becomes 0400; set-id and
  // sticky bits go too.
  const mode_t wanted = S_ISDIR(st.st_mode) ? 0700 : (mode & 0700);
  if (mode == wanted) return 0;
  return ::chmod(path.c_str(), wanted) == 0 ? 0 : errno;
}

}  // namespace

PrivateFolderResult prepare_private_folder(const std::string& path) {
  PrivateFolderResult result;
  const fs::path root(path);
  if (const int error = make_folders(root)) {
    result.error = failure("cannot create", root, error);
    return result;
  }
  if (const int error = make_private(root)) {
    result.error = failure("cannot make private", root, error);
    return result;
  }
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    result.warnings.push_back(failure("cannot read", root, ec.value()));
    return result;
  }
  // Each entry is mended before increment() descends into it, so a folder found with mode 0000 can
  // still be entered by its owner.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (const int error = make_private(it->path())) {
      result.warnings.push_back(failure("cannot make private", it->path(), error));
    }
  }
  if (ec) result.warnings.push_back(failure("cannot read", root, ec.value()));
  return result;
}

}  // namespace cbn::desktop
