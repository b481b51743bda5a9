#pragma once
#include "local_store/app_handle.h"
#include "local_store/result.h"

namespace cbn::local_store {

// Brings the older single-profile layout into the present one (the storage
// folder's profile.json, then the configuration folder's profile.json), then
// recovers an interrupted password change. Callers ignore its result.
Result<void> migrate_if_needed(const AppHandle& app);

// Copies through a temporary sibling, so a copy cut short leaves no target.
Result<void> copy_file_atomic(FileSystem& fs, const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace cbn::local_store
