#pragma once
// Naming a vault's content files and attachment files, and measuring folders.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "local_store/app_handle.h"
#include "local_store/result.h"

namespace cbn::local_store {

// vaults folder / <id>.md, after the vault id rule.
Result<std::filesystem::path> blob_path(const AppHandle& app, std::string_view vault_id);
// vaults folder / <id>.bin: the name older versions wrote; read, never written.
Result<std::filesystem::path> legacy_blob_path(const AppHandle& app, std::string_view vault_id);
// The content file if it exists, else the legacy one if that exists, else the content file.
Result<std::filesystem::path> existing_blob_path(const AppHandle& app, std::string_view vault_id);

// vaults folder / "attachments" / <vault id>.
Result<std::filesystem::path> attachments_dir(const AppHandle& app, std::string_view vault_id);
// attachments_dir / <attachment id>.bin; the attachment id is checked first.
Result<std::filesystem::path> attachment_path(const AppHandle& app, std::string_view vault_id,
                                              std::string_view attachment_id);

// Bytes of every regular file below the path (0 when it does not exist).
// Follows links to folders, each folder counted once.
Result<std::uint64_t> dir_size_recursive(FileSystem& fs, const std::filesystem::path& path);
// Removes a folder and what it holds, never following a link out of it.
Result<void> remove_tree(FileSystem& fs, const std::filesystem::path& path);

}  // namespace cbn::local_store
