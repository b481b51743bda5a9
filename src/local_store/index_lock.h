#pragma once
// The index lock: one process-wide lock held across every read and
// read-modify-write of a user's vault index. Not re-entrant.
#include <mutex>

namespace cbn::local_store {

std::mutex& INDEX_MUTEX();
[[nodiscard]] std::unique_lock<std::mutex> lock_index();

}  // namespace cbn::local_store
