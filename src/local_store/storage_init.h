#pragma once
#include "local_store/app_handle.h"
#include "local_store/result.h"

namespace cbn::local_store {

// Brings the active user's directory into its initial state: the user
// directory, "vaults", "meta.json" (schema 1) and an empty index. Takes the
// index lock briefly; never call it while holding the lock.
Result<void> ensure_storage_initialized(const AppHandle& app);

}  // namespace cbn::local_store
