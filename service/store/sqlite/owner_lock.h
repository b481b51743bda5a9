#pragma once
// An exclusive lock on "<database>.lock" for as long as the store is open. The
// store remembers token lookups until its own next write, which is sound only
// while no other process writes to the file; a second service started on the
// same data folder is refused with a clear message instead.
#include <filesystem>

namespace cbn::svc::sqlite {

class OwnerLock {
 public:
  explicit OwnerLock(const std::filesystem::path& db_path);
  ~OwnerLock();
  OwnerLock(const OwnerLock&) = delete;
  OwnerLock& operator=(const OwnerLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace cbn::svc::sqlite
