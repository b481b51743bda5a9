/*
 * Carries out the store's file operations with POSIX calls and reports failures as errno values in
 * a std::error_code. Callers get one shared object from real_file_system(). It is a logging layer
 * that passes each call to a POSIX layer and returns the code unchanged, so logging never alters
 * what the caller sees. Which failures are logged depends on the operation, since a missing file
 * is often an expected answer.
 */
#include "local_store/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace cbn::local_store {
namespace {

// Must be called right after the failing call, before anything else can change errno. In a return
// statement it runs before the local Fd is destroyed, so the close there cannot disturb the code.
std::error_code last_error() { return {errno, std::generic_category()}; }

// is_symlink can only be true for a result of lstat, because stat has already followed the link.
FileInfo to_info(const struct stat& st) {
  FileInfo info;
  info.is_regular = S_ISREG(st.st_mode);
  info.is_directory = S_ISDIR(st.st_mode);
  info.is_symlink = S_ISLNK(st.st_mode);
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  return info;
}

// Owns a descriptor; closes it on every path out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Hands the descriptor to the caller and disarms the destructor, so that it is not closed twice.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// The plain layer: no logging and no policy, just the system's answer. An empty error code means
// success.
class PosixFileSystem final : public FileSystem {
 public:
  std::error_code stat(const std::filesystem::path& path, FileInfo& out) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return last_error();
    out = to_info(st);
    return {};
  }

  std::error_code lstat(const std::filesystem::path& path, FileInfo& out) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return last_error();
    out = to_info(st);
    return {};
  }

  // Tries the folder itself first and climbs only when a parent is missing. With just "a" present,
  // "a/b/c" fails with ENOENT, the recursion makes "a/b", and the second mkdir makes "c". New
  // folders are open to their owner only.
  std::error_code create_directories(const std::filesystem::path& path) override {
    if (path.empty()) return {};
    // Most calls find the folder there already: one status call answers them.
    if (struct stat st{}; ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    if (::mkdir(path.c_str(), 0700) == 0) return {};
    // Something took the name since the first look, or it was there and is not a folder. A folder
    // made meanwhile by another process is as good as our own; anything else is an error.
    if (errno == EEXIST) {
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
      return {EEXIST, std::generic_category()};
    }
    if (errno != ENOENT) return last_error();
    const auto parent = path.parent_path();
    // Ends the climb: a single relative name has no parent, and the root is its own parent.
    if (parent.empty() || parent == path) return {ENOENT, std::generic_category()};
    if (auto ec = create_directories(parent)) return ec;
    if (::mkdir(path.c_str(), 0700) == 0) return {};
    if (errno == EEXIST) {
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
      return {EEXIST, std::generic_category()};
    }
    return last_error();
  }

  // `out` is emptied once the file is open. If a read fails later, it holds the part read so far,
  // so its content counts only on success.
  std::error_code read_file(const std::filesystem::path& path, std::string& out) override {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return last_error();
    struct stat st {};
    out.clear();
    // The size is just a hint to avoid regrowing the string. The loop reads until the end, so a
    // file that reports size 0 or changes length is still read as far as it goes.
    if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n < 0) {
        // A signal interrupted the call before any data was transferred; nothing is lost by trying
        // again.
        if (errno == EINTR) continue;
        return last_error();
      }
      if (n == 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return {};
  }

  // O_TRUNC empties an existing file at once, so a failure partway leaves it incomplete. Replacing
  // content that matters goes through a temporary name and a rename. The mode 0600 applies only
  // when the file is created.
  std::error_code write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                             bool flush) override {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0) return last_error();
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
      // write may accept fewer bytes than asked, so the next round goes on from where this one
      // stopped.
      done += static_cast<std::size_t>(n);
    }
    if (flush && ::fsync(fd.get()) != 0) return last_error();
    // Some file systems report a failed write only at close, so its result is checked here instead
    // of being left to the destructor. The descriptor is released first, as it must not be closed
    // again even when close fails.
    if (::close(fd.release()) != 0) return last_error();
    return {};
  }

  // An existing target is replaced in one step. Both paths must lie on the same file system.
  std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return {};
  }

  std::error_code remove_file(const std::filesystem::path& path) override {
    if (::unlink(path.c_str()) != 0) return last_error();
    return {};
  }

  std::error_code remove_empty_dir(const std::filesystem::path& path) override {
    if (::rmdir(path.c_str()) != 0) return last_error();
    return {};
  }

  // Flushes the folder's entries, which is what makes a finished rename last through a crash;
  // flushing the file alone covers only its content.
  std::error_code sync_dir(const std::filesystem::path& path) override {
    Fd fd(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return last_error();
    if (::fsync(fd.get()) != 0) return last_error();
    return {};
  }

  // Names come in the order the system gives them, unsorted and without their folder. After an
  // error, `names` may hold the entries read before it.
  std::error_code list_dir(const std::filesystem::path& path, std::vector<std::string>& names) override {
    names.clear();
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return last_error();
    std::error_code result;
    for (;;) {
      // readdir answers null both at the end and on failure, and only errno tells them apart. It
      // is reset each round so that an older value is not taken for a failure.
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        if (errno != 0) result = last_error();
        break;
      }
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      names.emplace_back(name);
    }
    ::closedir(dir);
    return result;
  }
};

// The page sees a short text for a failed file operation; the log gets the
// operation, the path and the errno, so a failure in the field can be
// understood. A missing file is an answer for a status or a removal, not a
// failure, and is not logged.
class LoggingFileSystem final : public FileSystem {
 public:
  std::error_code stat(const std::filesystem::path& p, FileInfo& out) override {
    return quiet_if_absent("stat", p, inner_.stat(p, out));
  }
  std::error_code lstat(const std::filesystem::path& p, FileInfo& out) override {
    return quiet_if_absent("lstat", p, inner_.lstat(p, out));
  }
  std::error_code create_directories(const std::filesystem::path& p) override {
    return logged("mkdir", p, inner_.create_directories(p));
  }
  std::error_code read_file(const std::filesystem::path& p, std::string& out) override {
    return logged("read", p, inner_.read_file(p, out));
  }
  std::error_code write_file(const std::filesystem::path& p, std::span<const std::uint8_t> bytes, bool flush) override {
    return logged("write", p, inner_.write_file(p, bytes, flush));
  }
  // Logged here and not through the helpers, because both paths are needed to understand a failed
  // rename.
  std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    const std::error_code ec = inner_.rename(from, to);
    if (ec) log_file_error("rename", from.string() + " -> " + to.string(), ec);
    return ec;
  }
  std::error_code remove_file(const std::filesystem::path& p) override {
    return quiet_if_absent("unlink", p, inner_.remove_file(p));
  }
  std::error_code remove_empty_dir(const std::filesystem::path& p) override {
    const std::error_code ec = inner_.remove_empty_dir(p);
    // A folder that still holds files is kept on purpose.
    if (ec && ec.value() != ENOTEMPTY && ec.value() != EEXIST) return quiet_if_absent("rmdir", p, ec);
    return ec;
  }
  std::error_code sync_dir(const std::filesystem::path& p) override { return logged("fsync", p, inner_.sync_dir(p)); }
  std::error_code list_dir(const std::filesystem::path& p, std::vector<std::string>& names) override {
    return quiet_if_absent("opendir", p, inner_.list_dir(p, names));
  }

 private:
  // For operations where even a missing file is worth a line, such as a read or a write.
  static std::error_code logged(const char* op, const std::filesystem::path& p, std::error_code ec) {
    if (ec) log_file_error(op, p.string(), ec);
    return ec;
  }
  static std::error_code quiet_if_absent(const char* op, const std::filesystem::path& p, std::error_code ec) {
    if (ec && ec.value() != ENOENT) log_file_error(op, p.string(), ec);
    return ec;
  }
  PosixFileSystem inner_;
};

}  // namespace

// The line is put together first and handed over in one call, so output from other threads does
// not land in the middle of it. A denied read of "/d/f" gives "local store: read /d/f: Permission
// denied (errno 13)".
void log_file_error(std::string_view operation, std::string_view path, const std::error_code& ec) {
  std::string line = "local store: ";
  line.append(operation).append(" ").append(path).append(": ").append(ec.message());
  line.append(" (errno ").append(std::to_string(ec.value())).append(")\n");
  std::fputs(line.c_str(), stderr);
}

FileSystem& real_file_system() {
  // Made on first use, which the language keeps to one construction even with several threads. The
  // reference stays valid until the program exits, and callers do not own it.
  static LoggingFileSystem fs;
  return fs;
}

}  // namespace cbn::local_store
