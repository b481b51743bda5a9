// Owning file descriptors and the loopback listener of a sign-in flow.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "sso/sso.h"

namespace cbn::sso {

// Closes its descriptor when it goes away; move-only.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset();

 private:
  int fd_ = -1;
};

struct LoopbackListener {
  UniqueFd fd;
  std::uint16_t port = 0;
};

// A non-blocking TCP listener on 127.0.0.1 with a port the system chose, or
// the error text of the step that failed (nothing stays open then).
SsoResult<LoopbackListener> open_loopback_listener();

// The system's text for an errno value.
std::string system_error_text(int err);

}  // namespace cbn::sso
