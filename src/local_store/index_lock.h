#pragma once
// The index lock, held across every read and read-modify-write of a user's
// vault index. Within the process it is one mutex; across processes on one
// storage folder (nothing stops two copies of the program from running) it
// is also an flock on "index.lock" beside the index. Not re-entrant.
#include <mutex>

#include "local_store/app_handle.h"

namespace cbn::local_store {

std::mutex& INDEX_MUTEX();

class IndexLock {
 public:
  IndexLock(std::unique_lock<std::mutex> mutex, int fd) : mutex_(std::move(mutex)), fd_(fd) {}
  IndexLock(IndexLock&& other) noexcept : mutex_(std::move(other.mutex_)), fd_(other.fd_) { other.fd_ = -1; }
  IndexLock& operator=(IndexLock&&) = delete;
  IndexLock(const IndexLock&) = delete;
  ~IndexLock();

 private:
  std::unique_lock<std::mutex> mutex_;
  int fd_;  // the locked file, released before the mutex
};

// Waits for both locks. Without a lock file (no vaults folder yet, or it
// cannot be opened) only the mutex is held; the lock has no failure state.
// The first holder in a process also removes the temporary files that
// writes cut off by a crash left in the vaults folder: every write there
// happens under this lock, so none of them is still under way.
[[nodiscard]] IndexLock lock_index(const AppHandle& app);

}  // namespace cbn::local_store
