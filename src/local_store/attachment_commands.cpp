// Small files that belong to a vault (its lobby thumbnail among them), one
// file per attachment id in a folder per vault.
#include "common/base64.h"
#include "local_store/commands.h"
#include "local_store/content_files.h"
#include "local_store/file_access.h"
#include "local_store/storage_init.h"

namespace cbn::local_store {

// The payload is decoded before either id is looked at, so a call with several faults answers with
// the Base64 one. An empty payload is valid and stores an empty file.
Result<void> save_local_attachment(const AppHandle& app, const std::string& vault_id, const std::string& attachment_id,
                                   const std::string& data_base64) {
  CBN_TRY(ensure_storage_initialized(app));
  Base64Error fault;
  const auto decoded = cbn::base64_decode(data_base64, &fault);
  if (!decoded) return LocalStoreError::invalid(texts::invalid_base64_payload(fault.message));
  const auto& bytes = *decoded;
  CBN_ASSIGN_OR_RETURN(auto path, attachment_path(app, vault_id, attachment_id));
  CBN_TRY(create_dirs(app.fs(), path.parent_path()));
  CBN_TRY(write_bytes_atomic(app.fs(), path, std::span<const std::uint8_t>(bytes)));
  // The file is read back because a write that reported success does not prove what the disk will
  // answer. By now the rename has happened, so a mismatch is reported but the previous attachment
  // is not restored.
  CBN_ASSIGN_OR_RETURN(auto back, read_bytes(app.fs(), path));
  // Sizes are compared first, since std::equal walks `back` for as many bytes as `bytes` holds and
  // would run past a shorter one. The cast matters where char is signed: a stored 0xff reads as -1
  // and would not equal 255.
  if (back.size() != bytes.size() || !std::equal(bytes.begin(), bytes.end(), back.begin(), [](std::uint8_t a, char b) {
        return a == static_cast<std::uint8_t>(b);
      })) {
    return LocalStoreError::invalid(texts::attachment_not_intact(attachment_id));
  }
  return {};
}

Result<std::string> get_local_attachment(const AppHandle& app, const std::string& vault_id,
                                         const std::string& attachment_id) {
  CBN_TRY(ensure_storage_initialized(app));
  CBN_ASSIGN_OR_RETURN(auto path, attachment_path(app, vault_id, attachment_id));
  if (!exists(app.fs(), path)) return LocalStoreError::absent(texts::attachment_not_found(attachment_id));
  CBN_ASSIGN_OR_RETURN(auto bytes, read_bytes(app.fs(), path));
  return cbn::base64_encode(std::string_view(bytes));
}

}  // namespace cbn::local_store
