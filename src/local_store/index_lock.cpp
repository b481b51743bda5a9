/*
 * Takes the process-wide mutex first, then an exclusive flock on a file beside the index, and
 * returns both as one object that releases them in reverse order. With both held, the first call
 * for a folder also sweeps out old temporary files.
 */
#include "local_store/index_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "local_store/layout.h"

namespace cbn::local_store {

namespace {

// "<stem>.tmp-<uuid>", the temporary sibling of an atomic write.
bool is_temporary_name(const std::string& name) {
  const auto at = name.rfind(".tmp-");
  // The marker is 5 bytes and a UUID's text 36: in "index.tmp-<uuid>" it sits at 5 with 41 bytes
  // from there to the end. A name with nothing before the marker does not count.
  return at != std::string::npos && at > 0 && name.size() - at == 5 + 36;
}

// Folders already cleared by this process; guarded by INDEX_MUTEX.
std::set<std::string>& swept_folders() {
  static std::set<std::string> folders;
  return folders;
}

void remove_leftover_temporaries(FileSystem& fs, const std::filesystem::path& dir) {
  // The folder is noted before it is listed, so a failed listing is not tried again in this
  // process.
  if (!swept_folders().insert(dir.string()).second) return;
  std::vector<std::string> names;
  if (fs.list_dir(dir, names)) return;
  for (const auto& name : names) {
    if (!is_temporary_name(name)) continue;
    const auto info = fs.link_status(dir / name);
    if (info && info->is_regular) (void)fs.remove_file(dir / name);
  }
}

}  // namespace

std::mutex& INDEX_MUTEX() {
  static std::mutex mutex;  // made on first use, thread-safely
  return mutex;
}

IndexLock::~IndexLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the flock
}

IndexLock lock_index(const AppHandle& app) {
  std::unique_lock<std::mutex> mutex(INDEX_MUTEX());
  auto index = index_path(app);
  if (!index.ok()) return IndexLock(std::move(mutex), -1);
  const auto dir = index.value().parent_path();
  const int fd = ::open((dir / "index.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return IndexLock(std::move(mutex), -1);
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  IndexLock lock(std::move(mutex), fd);
  remove_leftover_temporaries(app.fs(), dir);
  return lock;
}

}  // namespace cbn::local_store
