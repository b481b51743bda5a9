#pragma once
// Finishing or undoing a password change that was cut short, judged from
// which staging files are still on disk.
#include <filesystem>

#include "local_store/app_handle.h"

namespace cbn::local_store {

// The target's text (invalid UTF-8 as U+FFFD) followed by ".rotation-new".
std::filesystem::path staging_path(const std::filesystem::path& target);

// For the active user: profile staging alone, or both staging files, mean
// the commit stopped before the profile rename and are removed (index staging
// first, so a stop in between still reads as "not committed"); an index
// staging file alone means the profile was committed, and it is renamed over
// the index. Never fails. The caller holds the index lock.
void recover_interrupted_rotation_locked(const AppHandle& app);
// The same, taking the index lock itself.
void recover_interrupted_rotation(const AppHandle& app);

}  // namespace cbn::local_store
