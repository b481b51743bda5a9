/*
 * Lifts the error codes of a FileSystem into the store's Result type and builds whole-file
 * replacement on top. Replacing writes a uniquely named sibling, flushes it and renames it over
 * the target, so readers of the target's name see the old or the new content, never a part.
 */
#include "local_store/file_access.h"

#include "local_store/ids.h"
#include "local_store/json_reader.h"

namespace cbn::local_store {

LocalStoreError io_error(const std::error_code& ec) { return LocalStoreError::io_errno(ec.value()); }

// A status that fails for another reason, such as a denied folder, also answers false;
// exists_strict keeps those cases apart.
bool exists(FileSystem& fs, const std::filesystem::path& path) { return fs.status(path).has_value(); }

Result<bool> exists_strict(FileSystem& fs, const std::filesystem::path& path) {
  FileInfo info;
  const auto ec = fs.stat(path, info);
  if (!ec) return true;
  // ENOTDIR means that a parent in the path is not a folder, so the file cannot be there either.
  if (ec.value() == ENOENT || ec.value() == ENOTDIR) return false;
  return io_error(ec);
}

Result<std::string> read_bytes(FileSystem& fs, const std::filesystem::path& path) {
  std::string out;
  if (auto ec = fs.read_file(path, out)) return io_error(ec);
  return out;
}

Result<std::string> read_text(FileSystem& fs, const std::filesystem::path& path) {
  CBN_ASSIGN_OR_RETURN(std::string text, read_bytes(fs, path));
  if (!json::is_valid_utf8(text)) return LocalStoreError::io_text(texts::kNotUtf8);
  return text;
}

Result<void> create_dirs(FileSystem& fs, const std::filesystem::path& path) {
  if (auto ec = fs.create_directories(path)) return io_error(ec);
  return {};
}

// The sibling shares the target's folder because a rename cannot cross file systems. "index.json"
// becomes "index.tmp-" plus the UUID.
std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
  const std::string name = target.filename().string();
  const auto dot = name.rfind('.');
  // A dot in first place is part of the name and not an extension, so ".config" keeps its whole
  // name as the stem.
  const std::string stem = (dot != std::string::npos && dot > 0) ? name.substr(0, dot) : name;
  return target.parent_path() / (stem + ".tmp-" + new_uuid_v4());
}

Result<void> write_bytes_atomic(FileSystem& fs, const std::filesystem::path& target,
                                std::span<const std::uint8_t> bytes, bool sync_folder) {
  const auto parent = target.parent_path();
  if (!parent.empty()) CBN_TRY(create_dirs(fs, parent));
  const auto temp = temporary_sibling(target);
  // The flush must come before the rename. Otherwise a crash could leave the target's name
  // pointing at content that never reached the disk.
  if (auto ec = fs.write_file(temp, bytes, /*flush=*/true)) return io_error(ec);
  // A failed rename leaves the target as it was, so only the temporary file needs clearing away.
  if (auto ec = fs.rename(temp, target)) {
    (void)fs.remove_file(temp);
    return io_error(ec);
  }
  // The new content is in place and readable; a folder flush that fails
  // cannot be undone, so it only costs durability, never the answer.
  if (sync_folder) (void)fs.sync_dir(parent.empty() ? std::filesystem::path(".") : parent);
  return {};
}

Result<void> write_bytes_atomic(FileSystem& fs, const std::filesystem::path& target, std::string_view bytes) {
  return write_bytes_atomic(fs, target, as_bytes(bytes));
}

}  // namespace cbn::local_store
