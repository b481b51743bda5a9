/*
 * Opens the loopback listener and manages descriptor lifetime. The socket is held by a UniqueFd
 * from the start, so each early return closes it, and only a fully configured listener is moved
 * out to the caller.
 */
#include "sso/loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "sso/sso_messages.h"

namespace cbn::sso {

void UniqueFd::reset() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Marks the descriptor as gone, so a second reset or the destructor does not close a reused
    // number.
    fd_ = -1;
  }
}

std::string system_error_text(int err) { return std::system_category().message(err); }

SsoResult<LoopbackListener> open_loopback_listener() {
  using messages::with_detail;
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    return SsoResult<LoopbackListener>::fail(with_detail(messages::kCannotBindPrefix, system_error_text(errno)));
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the system choose; getsockname below finds out which port it was.
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd.get(), SOMAXCONN) != 0) {
    return SsoResult<LoopbackListener>::fail(with_detail(messages::kCannotBindPrefix, system_error_text(errno)));
  }

  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &len) != 0) {
    return SsoResult<LoopbackListener>::fail(with_detail(messages::kCannotReadPortPrefix, system_error_text(errno)));
  }

  const int flags = ::fcntl(fd.get(), F_GETFL);
  // Adds O_NONBLOCK to the flags already set instead of replacing them.
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return SsoResult<LoopbackListener>::fail(with_detail(messages::kCannotConfigurePrefix, system_error_text(errno)));
  }

  return SsoResult<LoopbackListener>(LoopbackListener{std::move(fd), ntohs(bound.sin_port)});
}

}  // namespace cbn::sso
