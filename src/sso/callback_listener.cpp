#include "sso/callback_listener.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "sso/callback_page.h"
#include "sso/callback_request.h"
#include "sso/sso_messages.h"

namespace cbn::sso {
namespace {

using Clock = SsoTimings::Clock;
using std::chrono::milliseconds;

constexpr std::size_t kRequestBufferSize = 8192;
constexpr std::string_view kEndOfHead = "\r\n\r\n";

void pause(const SsoTimings& timings, milliseconds duration) {
  if (timings.sleep) {
    timings.sleep(duration);
  } else {
    std::this_thread::sleep_for(duration);
  }
}

bool is_loopback_peer(const sockaddr_storage& peer) {
  if (peer.ss_family == AF_INET) {
    sockaddr_in v4{};
    std::memcpy(&v4, &peer, sizeof v4);
    return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
  }
  if (peer.ss_family == AF_INET6) {
    sockaddr_in6 v6{};
    std::memcpy(&v6, &peer, sizeof v6);
    return IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr);
  }
  return false;
}

// Errors that accept(2) reports for one connection that went away while
// queued; the listener itself is fine, so they must not end the flow.
bool is_transient_accept_error(int err) {
  switch (err) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH: return true;
    default: return false;
  }
}

enum class Readiness { ready, timed_out, cancelled };

// Waits for `events` on fd until `until`, in slices of at most one poll
// interval so that a set cancel flag is seen promptly. Past `until` it still
// looks once, so bytes that are already there are never ignored.
Readiness wait_for(int fd, short events, Clock::time_point until, const std::atomic<bool>* cancel,
                   const SsoTimings& timings) {
  const milliseconds slice = std::max(timings.poll_interval, milliseconds(1));
  while (true) {
    if (cancel != nullptr && cancel->load()) return Readiness::cancelled;
    const auto remaining = until - timings.now();
    const auto wait = std::clamp(std::chrono::ceil<milliseconds>(remaining), milliseconds(0), slice);
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(wait.count()));
    if (ready > 0) return Readiness::ready;  // errors and hang-ups show in the next call
    if (ready < 0 && errno != EINTR) return Readiness::timed_out;
    if (ready == 0 && wait.count() == 0) return Readiness::timed_out;
  }
}

struct Handled {
  std::optional<SsoOutcome> outcome;
  bool cancelled = false;
};

Handled handle_connection(const UniqueFd& connection, const std::atomic<bool>& cancel, Clock::time_point flow_deadline,
                          const SsoTimings& timings) {
  // However slowly the peer sends, it holds the listener no longer than the
  // connection deadline, and never past the flow's own deadline.
  const auto deadline = std::min(timings.now() + timings.connection_deadline, flow_deadline);

  std::array<char, kRequestBufferSize> buffer{};
  std::size_t length = 0;
  while (length < buffer.size()) {
    const auto read_until = std::min(timings.now() + timings.io_timeout, deadline);
    const Readiness readiness = wait_for(connection.get(), POLLIN, read_until, &cancel, timings);
    if (readiness == Readiness::cancelled) return {std::nullopt, true};
    if (readiness == Readiness::timed_out) break;
    const ssize_t got = ::recv(connection.get(), buffer.data() + length, buffer.size() - length, 0);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      break;  // a failed read ends the head; what came so far is used
    }
    const std::size_t search_from = length >= 3 ? length - 3 : 0;
    length += static_cast<std::size_t>(got);
    const std::string_view fresh(buffer.data() + search_from, length - search_from);
    if (fresh.find(kEndOfHead) != std::string_view::npos) break;
  }

  CallbackVerdict verdict = interpret_request(std::string_view(buffer.data(), length));
  respond(connection.get(), verdict.status, verdict.message, deadline, timings);
  ::shutdown(connection.get(), SHUT_WR);
  return {std::move(verdict.outcome), false};
}

}  // namespace

void respond(int connection, std::string_view status, std::string_view message, Clock::time_point deadline,
             const SsoTimings& timings) {
  const std::string reply = callback_reply(status, message);
  std::size_t sent = 0;
  while (sent < reply.size()) {
    const ssize_t n = ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      const auto write_until = std::min(timings.now() + timings.io_timeout, deadline);
      if (wait_for(connection, POLLOUT, write_until, nullptr, timings) != Readiness::ready) return;
      continue;
    }
    return;  // the browser went away; nothing more to tell it
  }
}

WaitResult wait_for_callback(UniqueFd listener, CancelFlag cancel, const SsoTimings& timings, Clock::time_point began) {
  const auto deadline = began + timings.flow_deadline;
  while (true) {
    if (cancel->load()) return WaitResult(SsoOutcome::cancellation());
    // Checked before every accept, not only when idle, so that a stream of
    // connections cannot keep a flow alive past its deadline.
    if (timings.now() >= deadline) return WaitResult::fail(std::string(messages::kTimedOut));

    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    UniqueFd connection(
        ::accept4(listener.get(), reinterpret_cast<sockaddr*>(&peer), &peer_length, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!connection.valid()) {
      const int err = errno;
      if (err == EAGAIN || err == EWOULDBLOCK) {
        pause(timings, timings.poll_interval);
        continue;
      }
      if (is_transient_accept_error(err)) continue;
      return WaitResult::fail(messages::with_detail(messages::kPortFailedPrefix, system_error_text(err)));
    }
    if (!is_loopback_peer(peer)) continue;  // dropped unread and unanswered

    Handled handled = handle_connection(connection, *cancel, deadline, timings);
    if (handled.cancelled) return WaitResult(SsoOutcome::cancellation());
    if (handled.outcome) return WaitResult(std::move(*handled.outcome));
  }
}

}  // namespace cbn::sso
