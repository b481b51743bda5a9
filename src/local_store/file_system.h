#pragma once
// Every file operation of the store goes through this interface, so tests
// can make any single step fail (they run as root, where permissions cannot).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace cbn::local_store {

struct FileInfo {
  bool is_regular = false;
  bool is_directory = false;
  bool is_symlink = false;  // only from link_status
  std::uint64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Status following symbolic links.
  virtual std::error_code stat(const std::filesystem::path& path, FileInfo& out) = 0;
  // Status of the path itself, not of what a link leads to.
  virtual std::error_code lstat(const std::filesystem::path& path, FileInfo& out) = 0;

  // The same, none when the status cannot be read for whatever reason.
  std::optional<FileInfo> status(const std::filesystem::path& path) {
    FileInfo info;
    if (stat(path, info)) return std::nullopt;
    return info;
  }
  std::optional<FileInfo> link_status(const std::filesystem::path& path) {
    FileInfo info;
    if (lstat(path, info)) return std::nullopt;
    return info;
  }
  // Creates missing folders, each private to the user (0700).
  virtual std::error_code create_directories(const std::filesystem::path& path) = 0;
  virtual std::error_code read_file(const std::filesystem::path& path, std::string& out) = 0;
  // Creates or truncates the file (0600 when new) and writes every byte;
  // with `flush` the data reaches stable storage before this returns.
  virtual std::error_code write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                     bool flush) = 0;
  virtual std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual std::error_code remove_file(const std::filesystem::path& path) = 0;
  // Removes a folder only when it is empty.
  virtual std::error_code remove_empty_dir(const std::filesystem::path& path) = 0;
  // Flushes a folder's entries, so that a rename inside it is durable.
  virtual std::error_code sync_dir(const std::filesystem::path& path) = 0;
  // Names of the entries, without "." and "..", in listing order.
  virtual std::error_code list_dir(const std::filesystem::path& path, std::vector<std::string>& names) = 0;
};

// The process's real file system; each failure is also logged.
FileSystem& real_file_system();

// One line on standard error: "local store: <operation> <path>: <error> (errno N)".
void log_file_error(std::string_view operation, std::string_view path, const std::error_code& ec);

}  // namespace cbn::local_store
