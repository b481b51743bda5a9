// The vault container file: a 4-byte little-endian length, the vault's record
// as compact JSON, then its sealed content to the end of the file.
#include "local_store/clock.h"
#include "local_store/commands.h"
#include "local_store/content_files.h"
#include "local_store/file_access.h"
#include "local_store/ids.h"
#include "local_store/index_lock.h"
#include "local_store/record_json.h"
#include "local_store/storage_init.h"
#include "local_store/vault_index.h"

namespace cbn::local_store {
namespace {

// A container is read whole into memory; anything larger is refused, on
// export too, so that every exported file can be imported back.
constexpr std::uint64_t kMaxContainerBytes = 512ull << 20;

// A relative path would depend on the working directory of the process, so it is refused before
// anything is opened.
Result<std::filesystem::path> absolute_path(const std::string& text) {
  std::filesystem::path path(text);
  if (!path.is_absolute()) return LocalStoreError::invalid(std::string(texts::kPathNotAbsolute));
  return path;
}

}  // namespace

// The lock is held until the container is written, so record and content belong to the same state
// of the vault. A vault without content is exported as length and record alone.
Result<void> export_vault_file(const AppHandle& app, const std::string& id, const std::string& dest_path) {
  CBN_TRY(ensure_storage_initialized(app));
  CBN_ASSIGN_OR_RETURN(auto dest, absolute_path(dest_path));
  const auto lock = lock_index(app);
  CBN_ASSIGN_OR_RETURN(auto index, read_index(app));
  // Points into index.vaults, so the index must not be changed while this is in use. Among
  // duplicate ids the first record wins.
  const LocalVaultMeta* meta = nullptr;
  for (const auto& m : index.vaults) {
    if (m.id == id) {
      meta = &m;
      break;
    }
  }
  if (meta == nullptr) return LocalStoreError::absent(texts::vault_not_found(id));
  const std::string json = serialize_vault_meta(*meta, false);
  CBN_ASSIGN_OR_RETURN(auto content_path, existing_blob_path(app, id));
  std::string content;
  if (exists(app.fs(), content_path)) {
    // Checked before reading, so an oversized vault is not loaded at all.
    const auto info = app.fs().status(content_path);
    if (info && 4 + json.size() + info->size > kMaxContainerBytes) {
      return LocalStoreError::io_text(texts::kFileTooLarge);
    }
    CBN_ASSIGN_OR_RETURN(content, read_bytes(app.fs(), content_path));
    // Checked again on the bytes really read, as the status query may have failed or the size may
    // have changed since.
    if (4 + json.size() + content.size() > kMaxContainerBytes) return LocalStoreError::io_text(texts::kFileTooLarge);
  }
  std::vector<std::uint8_t> container;
  container.reserve(4 + json.size() + content.size());
  const auto n = static_cast<std::uint32_t>(json.size());
  // Lowest byte first: a record of 300 bytes, 0x12C, gives 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) container.push_back(static_cast<std::uint8_t>(n >> shift));
  container.insert(container.end(), json.begin(), json.end());
  container.insert(container.end(), content.begin(), content.end());
  return write_bytes_atomic(app.fs(), dest, std::span<const std::uint8_t>(container));
}

// The whole container is checked and parsed before the lock is taken or anything of the vault is
// written, so a malformed file leaves the store's vaults as they were.
Result<std::string> import_vault_file(const AppHandle& app, const std::string& src_path) {
  CBN_TRY(ensure_storage_initialized(app));
  CBN_ASSIGN_OR_RETURN(auto src, absolute_path(src_path));
  FileSystem& fs = app.fs();
  FileInfo info;
  if (auto ec = fs.stat(src, info)) return io_error(ec);
  // Has to come before the read: a device such as /dev/zero reports no useful size and would never
  // reach an end.
  if (!info.is_regular) return LocalStoreError::io_text(texts::kNotRegularFile);
  if (info.size > kMaxContainerBytes) return LocalStoreError::io_text(texts::kFileTooLarge);
  CBN_ASSIGN_OR_RETURN(auto bytes, read_bytes(fs, src));
  if (bytes.size() > kMaxContainerBytes) return LocalStoreError::io_text(texts::kFileTooLarge);
  if (bytes.size() < 4) return LocalStoreError::io_text(texts::kFileTooSmall);
  // Held in 64 bits so that 4 + n cannot wrap: a declared 0xFFFFFFFF gives 4294967299 and is
  // refused as truncated.
  std::uint64_t n = 0;
  for (int k = 3; k >= 0; --k) n = (n << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(k)]);
  if (4 + n > bytes.size()) return LocalStoreError::io_text(texts::kTruncatedFile);
  const std::string_view all(bytes);
  CBN_ASSIGN_OR_RETURN(auto parsed, parse_vault_meta(all.substr(4, n)));
  const std::string_view content = all.substr(4 + n);

  LocalVaultMeta meta = std::move(parsed);
  // A new id lets the same file be imported twice, or beside its original, without a clash. The
  // old MAC covers the old id, so it is dropped and write_index stamps a new one.
  meta.id = new_uuid_v4();
  meta.created_at = now_rfc3339();
  meta.updated_at = meta.created_at;
  meta.vault_color.reset();
  meta.entry_mac.reset();

  const auto lock = lock_index(app);
  // Read under the same lock as the write below; otherwise a record added in between would be
  // lost.
  CBN_ASSIGN_OR_RETURN(auto index, read_index(app));
  // Content first: a record that reaches the index always has its content.
  std::optional<std::filesystem::path> written;
  if (!content.empty()) {
    CBN_ASSIGN_OR_RETURN(auto path, blob_path(app, meta.id));
    CBN_TRY(write_bytes_atomic(fs, path, content));
    written = path;
  }
  index.vaults.push_back(meta);
  if (auto result = write_index(app, index); !result.ok()) {
    // The outcome of the removal is ignored so that the caller gets the index error, which is the
    // cause.
    if (written) (void)fs.remove_file(*written);
    return result.error();
  }
  return meta.id;
}

}  // namespace cbn::local_store
