/*
 * Takes a non-blocking exclusive flock on a file beside the database and holds it through an open
 * descriptor until destruction.
 */
#include "store/sqlite/owner_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace cbn::svc::sqlite {

OwnerLock::OwnerLock(const std::filesystem::path& db_path) {
  const std::string path = db_path.string() + ".lock";
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) throw std::runtime_error("open " + path + ": " + std::strerror(errno));
  // flock, not fcntl: SQLite's own fcntl locks on the database are untouched.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, because close() may overwrite errno before the message is built.
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    if (err == EWOULDBLOCK) {
      throw std::runtime_error("the database " + db_path.string() +
                               " is in use by another service process; one data folder serves one process");
    }
    throw std::runtime_error("lock " + path + ": " + std::strerror(err));
  }
}

OwnerLock::~OwnerLock() {
  // Closing the descriptor releases the lock, as does the end of the process; the lock file itself
  // stays, and its mere presence blocks nobody.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace cbn::svc::sqlite
