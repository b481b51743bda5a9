#include "local_store/storage_init.h"

#include "local_store/clock.h"
#include "local_store/file_access.h"
#include "local_store/index_lock.h"
#include "local_store/layout.h"
#include "local_store/record_json.h"

namespace cbn::local_store {

Result<void> ensure_storage_initialized(const AppHandle& app) {
  FileSystem& fs = app.fs();
  CBN_TRY(local_dir(app));
  CBN_TRY(vaults_dir(app));
  const std::string now = now_rfc3339();
  CBN_ASSIGN_OR_RETURN(auto user_dir, local_dir(app));
  const auto meta_path = user_dir / "meta.json";
  CBN_ASSIGN_OR_RETURN(const bool has_meta, exists_strict(fs, meta_path));
  if (!has_meta) {
    CBN_TRY(write_json_atomic(fs, meta_path, serialize_meta({1, now})));
  } else {
    CBN_ASSIGN_OR_RETURN(auto text, read_text(fs, meta_path));
    CBN_ASSIGN_OR_RETURN(auto meta, parse_meta(text));
    if (meta.schema_version == 0) {
      meta.schema_version = 1;
      meta.last_migrated_at = now_rfc3339();
      CBN_TRY(write_json_atomic(fs, meta_path, serialize_meta(meta)));
    }
  }
  CBN_ASSIGN_OR_RETURN(auto index, index_path(app));
  // Checked and laid down under the index lock, so a first command cannot
  // write an empty index over one another thread has just filled.
  const auto lock = lock_index(app);
  CBN_ASSIGN_OR_RETURN(const bool has_index, exists_strict(fs, index));
  if (!has_index) CBN_TRY(write_json_atomic(fs, index, serialize_vault_index({})));
  return {};
}

}  // namespace cbn::local_store
