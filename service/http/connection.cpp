#include "http/connection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

namespace cbn::svc::http {

namespace {

using Clock = std::chrono::steady_clock;

// Set by a handler on the worker thread that runs the connection.
thread_local bool t_close_after_response = false;

// Waits for the socket; false on timeout or error.
bool wait_for(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

// Rounded up: a wait cut short by rounding would end just before the deadline it waited for.
int ms_until(Clock::time_point t) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, const HeadLimits& limits, time_t read_timeout_sec, time_t write_timeout_sec)
      : fd_(fd),
        limits_(limits),
        read_ms_(static_cast<int>(read_timeout_sec * 1000)),
        write_ms_(static_cast<int>(write_timeout_sec * 1000)) {}

  // Each request starts a new header block.
  void begin_request() {
    in_head_ = true;
    head_bytes_ = 0;
    head_lines_ = 0;
    line_bytes_ = 0;
    prev_ = 0;
    // Bytes already here (a pipelined request) start its clock now.
    head_started_ = has_buffered();
    if (head_started_) head_deadline_ = Clock::now() + limits_.deadline;
  }
  bool has_buffered() const { return pos_ < len_; }
  bool refused() const { return refused_; }

  bool is_readable() const override { return has_buffered() || wait_for(fd_, POLLIN, read_ms_); }
  bool is_writable() const override { return !refused_ && wait_for(fd_, POLLOUT, write_ms_); }

  ssize_t read(char* out, size_t size) override {
    if (refused_) return -1;
    if (!has_buffered() && !fill()) return refused_ || failed_ ? -1 : 0;
    std::size_t n = std::min(size, len_ - pos_);
    if (in_head_) n = measure_head(n);
    if (refused_) return -1;
    std::memcpy(out, buf_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* data, size_t size) override {
    // After our own refusal httplib's answer to the failed read is dropped.
    if (refused_) return static_cast<ssize_t>(size);
    if (!wait_for(fd_, POLLOUT, write_ms_)) return -1;
    for (;;) {
      const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
  socket_t socket() const override { return fd_; }

 private:
  // Reads more from the socket; false at its end, on error or timeout.
  bool fill() {
    int timeout = read_ms_;
    // Whether this wait ends at the header deadline rather than the read time-out.
    bool head_bound = false;
    if (in_head_ && head_started_) {
      const int left = ms_until(head_deadline_);
      if (left <= timeout) {
        timeout = left;
        head_bound = true;
      }
    }
    if (!wait_for(fd_, POLLIN, timeout)) {
      if (head_bound) {
        refuse(408, "The request headers arrived too slowly", "request_timeout");
      } else {
        failed_ = true;
      }
      return false;
    }
    ssize_t n;
    do {
      n = ::recv(fd_, buf_.data(), buf_.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) failed_ = true;
    if (n <= 0) return false;
    if (in_head_ && !head_started_) {
      head_started_ = true;
      head_deadline_ = Clock::now() + limits_.deadline;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    return true;
  }

  // Counts the next n buffered bytes into the header block and answers how
  // many of them belong to it (the rest is body, read on the next call).
  std::size_t measure_head(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const char c = buf_[pos_ + i];
      const bool blank = c == '\n' && line_bytes_ == 1 && prev_ == '\r';
      prev_ = c;
      ++line_bytes_;
      if (++head_bytes_ > limits_.max_bytes) {
        refuse(431, "The request headers are too large", "headers_too_large");
        return 0;
      }
      if (c != '\n') continue;
      line_bytes_ = 0;
      if (blank && head_lines_ > 0) {
        in_head_ = false;
        return i + 1;
      }
      // The request line is not a field.
      if (++head_lines_ > limits_.max_fields + 1) {
        refuse(431, "The request has too many header fields", "headers_too_large");
        return 0;
      }
    }
    return n;
  }

  void refuse(int status, const char* message, const char* code) {
    refused_ = true;
    const std::string body = nlohmann::json{{"error", message}, {"code", code}}.dump();
    const std::string reason = status == 431 ? "Request Header Fields Too Large" : "Request Timeout";
    const std::string response =
        "HTTP/1.1 " + std::to_string(status) + " " + reason +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    if (wait_for(fd_, POLLOUT, write_ms_)) {
      [[maybe_unused]] const ssize_t sent = ::send(fd_, response.data(), response.size(), MSG_NOSIGNAL);
    }
  }

  void address(bool local, std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    auto* sa = reinterpret_cast<sockaddr*>(&addr);
    const int rc = local ? ::getsockname(fd_, sa, &len) : ::getpeername(fd_, sa, &len);
    port = -1;
    if (rc != 0) return;
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> serv{};
    if (::getnameinfo(sa, len, host.data(), host.size(), serv.data(), serv.size(), NI_NUMERICHOST | NI_NUMERICSERV) ==
        0) {
      ip = host.data();
      port = std::atoi(serv.data());
    }
  }

  int fd_;
  const HeadLimits& limits_;
  int read_ms_;
  int write_ms_;
  std::array<char, 16 * 1024> buf_{};
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool failed_ = false;
  bool refused_ = false;

  bool in_head_ = true;
  bool head_started_ = false;
  char prev_ = 0;
  Clock::time_point head_deadline_{};
  std::size_t head_bytes_ = 0;
  std::size_t head_lines_ = 0;
  std::size_t line_bytes_ = 0;
};

// After an answer to a request whose bytes were not all read: closing at
// once would reset the connection and could destroy the answer before the
// client reads it. Stop sending, then drop what still arrives, a bounded
// amount for a bounded time.
void linger(int fd) {
  ::shutdown(fd, SHUT_WR);
  const auto until = Clock::now() + std::chrono::seconds(1);
  std::array<char, 16 * 1024> sink{};
  std::size_t dropped = 0;
  while (dropped < 1024 * 1024 && wait_for(fd, POLLIN, ms_until(until))) {
    const ssize_t n = ::recv(fd, sink.data(), sink.size(), 0);
    if (n <= 0) return;
    dropped += static_cast<std::size_t>(n);
  }
}

}  // namespace

bool GuardedServer::process_and_close_socket(socket_t sock) {
  ConnectionStream strm(sock, limits_, read_timeout_sec_, write_timeout_sec_);
  bool ok = false;
  for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    if (!strm.has_buffered() && !wait_for(sock, POLLIN, static_cast<int>(keep_alive_timeout_sec_ * 1000))) break;
    strm.begin_request();
    t_close_after_response = false;
    bool connection_closed = false;
    ok = process_request(strm, left == 1, connection_closed, nullptr);
    if (strm.refused() || t_close_after_response) {
      linger(sock);
      break;
    }
    if (!ok || connection_closed) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

void close_after_response(const httplib::Request& req) {
  t_close_after_response = true;
  // httplib answers "Connection: close" when the request asked for it.
  auto& headers = const_cast<httplib::Request&>(req).headers;
  headers.erase("Connection");
  headers.emplace("Connection", "close");
}

}  // namespace cbn::svc::http
