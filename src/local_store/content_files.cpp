/*
 * Builds the paths of vault contents and attachments, and measures or removes whole folders. Ids
 * are checked before they become part of a path, so callers get either a usable path or an
 * invalid-id error. The two folder walks treat links differently: measuring follows links to
 * folders, while removal deletes the link itself.
 */
#include "local_store/content_files.h"

#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "local_store/file_access.h"
#include "local_store/ids.h"
#include "local_store/layout.h"

namespace cbn::local_store {
namespace {

Result<std::filesystem::path> vault_file(const AppHandle& app, std::string_view vault_id, std::string_view ext) {
  CBN_TRY(validate_file_id("vault", vault_id));
  CBN_ASSIGN_OR_RETURN(auto dir, vaults_dir(app));
  return dir / (std::string(vault_id) + std::string(ext));
}

// The comparison is done by subtraction, which cannot overflow. With b = 5 and a one below the
// maximum, a exceeds max - 5 and the sum stays at the maximum instead of wrapping to a small
// number.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

using Visited = std::set<std::pair<std::uint64_t, std::uint64_t>>;

// Adds up one folder and recurses into its subfolders. `visited` is shared by the whole recursion
// and must already hold the starting folder, otherwise a link back to it would count its files
// twice.
Result<std::uint64_t> walk(FileSystem& fs, const std::filesystem::path& dir, Visited& visited) {
  std::vector<std::string> names;
  if (auto ec = fs.list_dir(dir, names)) return io_error(ec);
  std::uint64_t total = 0;
  for (const auto& name : names) {
    const auto entry = dir / name;
    const auto info = fs.status(entry);
    if (!info) continue;  // a link that leads nowhere
    if (info->is_regular) {
      // A link to a regular file counts with the link's own size, not its target's. An entry that
      // vanishes between the two status calls fails the whole measurement.
      const auto own = fs.link_status(entry);
      if (!own) return LocalStoreError::io_errno(ENOENT);
      total = saturating_add(total, own->size);
    } else if (info->is_directory) {
      // Device and inode identify a folder whatever name led to it, so a link that points back up
      // the tree is skipped here and cannot cause endless recursion.
      if (!visited.insert({info->device, info->inode}).second) continue;
      CBN_ASSIGN_OR_RETURN(auto sub, walk(fs, entry, visited));
      total = saturating_add(total, sub);
    }
  }
  return total;
}

}  // namespace

Result<std::filesystem::path> blob_path(const AppHandle& app, std::string_view vault_id) {
  return vault_file(app, vault_id, ".md");
}

Result<std::filesystem::path> legacy_blob_path(const AppHandle& app, std::string_view vault_id) {
  return vault_file(app, vault_id, ".bin");
}

// When neither file exists the answer is still a path, the current one, so callers must be ready
// for the file to be missing.
Result<std::filesystem::path> existing_blob_path(const AppHandle& app, std::string_view vault_id) {
  CBN_ASSIGN_OR_RETURN(auto current, blob_path(app, vault_id));
  if (exists(app.fs(), current)) return current;
  CBN_ASSIGN_OR_RETURN(auto legacy, legacy_blob_path(app, vault_id));
  if (exists(app.fs(), legacy)) return legacy;
  return current;
}

Result<std::filesystem::path> attachments_dir(const AppHandle& app, std::string_view vault_id) {
  CBN_TRY(validate_file_id("vault", vault_id));
  CBN_ASSIGN_OR_RETURN(auto dir, vaults_dir(app));
  return dir / "attachments" / std::string(vault_id);
}

// The attachment id is checked before attachments_dir checks the vault id, so with both invalid
// the error names the attachment.
Result<std::filesystem::path> attachment_path(const AppHandle& app, std::string_view vault_id,
                                              std::string_view attachment_id) {
  CBN_TRY(validate_file_id("attachment", attachment_id));
  CBN_ASSIGN_OR_RETURN(auto dir, attachments_dir(app, vault_id));
  return dir / (std::string(attachment_id) + ".bin");
}

Result<std::uint64_t> dir_size_recursive(FileSystem& fs, const std::filesystem::path& path) {
  const auto info = fs.status(path);
  if (!info) return std::uint64_t{0};
  if (info->is_regular) return info->size;
  Visited visited{{info->device, info->inode}};
  return walk(fs, path, visited);
}

// A path that is already gone counts as removed, so a removal that stopped halfway can be
// repeated. The first failure ends the work, and what was deleted before it stays deleted.
Result<void> remove_tree(FileSystem& fs, const std::filesystem::path& path) {
  const auto info = fs.link_status(path);
  if (!info) return {};
  // link_status does not follow links, so a link to a folder is no directory here and falls
  // through to remove_file, which leaves the target alone.
  if (info->is_directory) {
    std::vector<std::string> names;
    if (auto ec = fs.list_dir(path, names)) return io_error(ec);
    // Children go first because a folder can only be removed once it is empty.
    for (const auto& name : names) CBN_TRY(remove_tree(fs, path / name));
    if (auto ec = fs.remove_empty_dir(path)) return io_error(ec);
    return {};
  }
  if (auto ec = fs.remove_file(path)) return io_error(ec);
  return {};
}

}  // namespace cbn::local_store
