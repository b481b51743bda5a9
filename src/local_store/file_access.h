#pragma once
// Reading and replacing the store's files.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "local_store/file_system.h"
#include "local_store/result.h"

namespace cbn::local_store {

LocalStoreError io_error(const std::error_code& ec);

// "Exists": the status, following links, can be read.
bool exists(FileSystem& fs, const std::filesystem::path& path);
// For files whose absence the store fills in with a default (index, MAC key,
// configuration, metadata): true only when the file is truly not there.
// Any other failure to read its status is an error, so a passing fault can
// never make the store write an empty index or a new key over real ones.
Result<bool> exists_strict(FileSystem& fs, const std::filesystem::path& path);
Result<std::string> read_bytes(FileSystem& fs, const std::filesystem::path& path);
// As read_bytes, and the bytes must be UTF-8.
Result<std::string> read_text(FileSystem& fs, const std::filesystem::path& path);
Result<void> create_dirs(FileSystem& fs, const std::filesystem::path& path);

// The target's name with its last extension replaced by "tmp-" and a new UUID.
std::filesystem::path temporary_sibling(const std::filesystem::path& target);

// Replaces the target's whole content through a temporary sibling and a
// rename. The temporary file is flushed before the rename and the folder
// after it, so a crash leaves the old or the new content, whole.
// A caller that replaces a second file in the same folder right after may
// leave the folder flush to that second write (`sync_folder` false).
Result<void> write_bytes_atomic(FileSystem& fs, const std::filesystem::path& target,
                                std::span<const std::uint8_t> bytes, bool sync_folder = true);
Result<void> write_bytes_atomic(FileSystem& fs, const std::filesystem::path& target, std::string_view bytes);
// A record already serialised in pretty form.
inline Result<void> write_json_atomic(FileSystem& fs, const std::filesystem::path& target, std::string_view json) {
  return write_bytes_atomic(fs, target, json);
}

inline std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace cbn::local_store
