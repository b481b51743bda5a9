/*
 * Writes a file by filling a temporary sibling and renaming it over the target, so a reader of the
 * path sees the old content or the whole new one. Mode, flush and close come before the rename,
 * the first failure is kept, and write() returns its text, or nullopt on success.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "export_file/export_file.h"

namespace cbn::export_file {
namespace {

std::string system_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

class ReplacingFileWriter final : public FileWriter {
 public:
  std::optional<std::string> write(const std::string& path, std::span<const std::uint8_t> bytes) override {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // The temporary file sits in the target's folder because rename() cannot cross file systems;
    // /home/a/map.txt gives /home/a/.map.txt.cbn-XXXXXX, whose last six characters mkstemp() fills
    // in.
    std::string temp = folder + (folder == "/" ? "" : "/") + "." + base + ".cbn-XXXXXX";

    // The new file keeps the mode of the one it replaces; a new file gets
    // the usual 0666 less the umask, as a plain create would.
    mode_t mode;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
      if (S_ISDIR(existing.st_mode)) return system_error_text(EISDIR);
      mode = existing.st_mode & 07777;
    } else {
      // The mask can only be read by setting it, so the old one is put back at once; 022 gives
      // mode 0644.
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }

    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return system_error_text(errno);
    int failure = 0;
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        failure = errno;
        break;
      }
      written += static_cast<std::size_t>(n);
    }
    // mkstemp() creates the file as 0600, so the wanted mode is set explicitly.
    if (failure == 0 && ::fchmod(fd, mode) != 0) failure = errno;
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && ::rename(temp.c_str(), path.c_str()) != 0) failure = errno;
    if (failure != 0) {
      ::unlink(temp.c_str());
      return system_error_text(failure);
    }
    return std::nullopt;
  }
};

}  // namespace

FileWriter& replacing_file_writer() {
  static ReplacingFileWriter writer;
  return writer;
}

}  // namespace cbn::export_file
