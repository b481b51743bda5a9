/*
 * Carries bytes through a memory file: the writer appends, then seals, and gives up its
 * descriptor; the receiver checks the seals, measures the file and maps it, or copies it out with
 * read_body. Descriptors and mappings each have one owner that frees them, and moving leaves the
 * source empty. A failure is reported as an error text beside an empty descriptor or false.
 */
#include "lib/shared_body.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace cbn::desktop {
namespace {

// F_SEAL_SEAL fixes the set itself: no further seal can be added afterwards.
constexpr int kSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

// Reads errno, so it must run before any other call that may overwrite it, such as the close in a
// UniqueFd assignment.
std::string failed(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this check a self-move would close the descriptor and then keep its stale number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() { return std::exchange(fd_, -1); }

// Sealing has to be allowed at creation; otherwise F_ADD_SEALS fails with EPERM.
SealedBodyWriter::SealedBodyWriter() : fd_(::memfd_create("cbn-page-call", MFD_CLOEXEC | MFD_ALLOW_SEALING)) {
  if (!fd_) error_ = failed("memfd_create");
}

bool SealedBodyWriter::append(std::span<const std::uint8_t> bytes) {
  if (!fd_) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Bytes are still outstanding here, so a write of 0 counts as failure instead of looping
    // forever.
    if (n <= 0) {
      error_ = failed("write");
      // Dropping the file makes later appends return false and seal() return nothing, so a partial
      // body is never handed on.
      fd_ = UniqueFd();
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

UniqueFd SealedBodyWriter::seal() {
  if (fd_ && ::fcntl(fd_.get(), F_ADD_SEALS, kSeals) != 0) {
    error_ = failed("sealing");
    fd_ = UniqueFd();
  }
  return std::move(fd_);
}

UniqueFd sealed_body(std::span<const std::uint8_t> bytes, std::string& error) {
  SealedBodyWriter writer;
  // The result can be ignored: a failed append leaves the writer without a descriptor, which shows
  // up below as an empty `fd`.
  writer.append(bytes);
  UniqueFd fd = writer.seal();
  if (!fd) error = writer.error();
  return fd;
}

MappedBody::MappedBody(MappedBody&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedBody& MappedBody::operator=(MappedBody&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedBody::~MappedBody() { release(); }

void MappedBody::release() {
  if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

bool MappedBody::map(int fd, MappedBody& out, std::string& error) {
  const int seals = ::fcntl(fd, F_GET_SEALS);
  // A descriptor that does not support seals gives -1; otherwise both bits must be present, so
  // either seal alone is refused.
  if (seals < 0 || (seals & (F_SEAL_WRITE | F_SEAL_SHRINK)) != (F_SEAL_WRITE | F_SEAL_SHRINK)) {
    error = "the body is not a sealed memory file";
    return false;
  }
  std::size_t size = 0;
  if (!body_size(fd, size, error)) return false;
  // Released only once the checks have passed: a refused file leaves an earlier mapping in `out`
  // untouched, while a failing mmap leaves it empty.
  out.release();
  // mmap rejects a length of zero, so an empty body stays a null pointer with size 0.
  if (size == 0) return true;
  // Not populated here: a long list is read by several threads, which then
  // fault their own parts in at once.
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    error = failed("mmap");
    return false;
  }
  out.data_ = static_cast<const std::uint8_t*>(data);
  out.size_ = size;
  return true;
}

bool body_size(int fd, std::size_t& size, std::string& error) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = failed("fstat");
    return false;
  }
  size = static_cast<std::size_t>(info.st_size);
  return true;
}

bool read_body(int fd, std::span<std::uint8_t> out, std::string& error) {
  std::size_t done = 0;
  while (done < out.size()) {
    // pread takes an explicit offset, because the shared file position stands at the end after
    // writing.
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n == 0 ? "the body ended early" : failed("read");
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace cbn::desktop
