#include "local_store/index_lock.h"

namespace cbn::local_store {

std::mutex& INDEX_MUTEX() {
  static std::mutex mutex;  // made on first use, thread-safely
  return mutex;
}

std::unique_lock<std::mutex> lock_index() { return std::unique_lock<std::mutex>(INDEX_MUTEX()); }

}  // namespace cbn::local_store
