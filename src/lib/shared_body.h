#pragma once
// A page call's body, or its answer, on its way between the web process and
// the host: the bytes in a sealed memory file whose descriptor travels with
// the engine's message. A vault's content as JSON text is tens of megabytes;
// the engine's own channels copy such a body several times over and carry
// an answer 8 KiB at a time, while a memory file is written once and mapped
// by the receiver.
//
// The sender seals the file before it goes, so it can no longer be written,
// grown or shrunk; the receiver maps only a file that carries those seals.
// A file that shrank under the mapping would end the host with SIGBUS, and
// one that changed would change the arguments while they are read.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace cbn::desktop {

// Owns a file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  int release();
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Fills a new memory file piece by piece, then seals it. Writing fills the
// file's pages in one go, which is cheaper than touching a fresh mapping of
// it page by page.
class SealedBodyWriter {
 public:
  SealedBodyWriter();
  // False once a step has failed; error() says which.
  bool append(std::span<const std::uint8_t> bytes);
  // The sealed file; empty, with error() set, when a step failed.
  UniqueFd seal();
  const std::string& error() const { return error_; }

 private:
  UniqueFd fd_;
  std::string error_;
};

// A new sealed memory file holding the bytes; empty with `error` set when
// one cannot be made.
UniqueFd sealed_body(std::span<const std::uint8_t> bytes, std::string& error);

// The bytes of a sealed memory file, mapped read-only for as long as this
// lives. Default-constructed, or of an empty file: no bytes.
class MappedBody {
 public:
  MappedBody() = default;
  MappedBody(MappedBody&& other) noexcept;
  MappedBody& operator=(MappedBody&& other) noexcept;
  MappedBody(const MappedBody&) = delete;
  MappedBody& operator=(const MappedBody&) = delete;
  ~MappedBody();

  // Maps the file behind `fd` (the caller keeps the descriptor); refuses,
  // with `error` set, any file that is not sealed against writing and
  // shrinking.
  static bool map(int fd, MappedBody& out, std::string& error);

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  void release();

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// The size of the sealed file behind `fd`, and its bytes copied into
// `out` (which holds at least that many); false with `error` set when it
// cannot be read whole. For the web process, which may not map memory of its
// own into the page's script and copies the answer instead.
bool body_size(int fd, std::size_t& size, std::string& error);
bool read_body(int fd, std::span<std::uint8_t> out, std::string& error);

}  // namespace cbn::desktop
