// A tiny raw HTTP client for the listener tests: it can send any bytes, in
// pieces, and read the whole reply, which a real browser cannot be made to do.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "sso/loopback_socket.h"

namespace cbn::sso::testing {

// A failed connect returns a default UniqueFd, which callers recognise through valid().
inline UniqueFd connect_loopback(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return UniqueFd();
  return fd;
}

inline bool port_accepts_connections(std::uint16_t port) { return connect_loopback(port).valid(); }

// One send may take only part of the bytes, so the loop drops what was taken and goes on.
// MSG_NOSIGNAL turns a connection closed by the server into a false result instead of a SIGPIPE
// that ends the test process.
inline bool send_text(const UniqueFd& fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Everything the server sends until it closes, or until `limit` passes.
inline std::string read_until_closed(const UniqueFd& fd, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  std::string out;
  const auto until = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < until) {
    pollfd entry{fd.get(), POLLIN, 0};
    // Waits in slices of 50 ms so that the time limit is checked again even when the server stays
    // silent.
    if (::poll(&entry, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// An empty result can mean a failed connect, a failed send or a server that closed without a
// reply.
inline std::string send_request(std::uint16_t port, std::string_view request) {
  const UniqueFd fd = connect_loopback(port);
  if (!fd.valid() || !send_text(fd, request)) return {};
  return read_until_closed(fd);
}

struct RawReply {
  std::string status_line;
  std::map<std::string, std::string> headers;
  std::string body;
};

// Without a blank line after the head, the reply comes back with all its fields empty.
inline RawReply parse_reply(const std::string& raw) {
  RawReply reply;
  const std::size_t head_end = raw.find("\r\n\r\n");
  if (head_end == std::string::npos) return reply;
  std::string_view head(raw.data(), head_end);
  std::size_t line_end = head.find("\r\n");
  reply.status_line = std::string(head.substr(0, line_end));
  // For "HTTP/1.1 200 OK\r\nA: b", line_end is 15 and 17 characters are removed. The next find
  // returns npos, so "A: b" is taken whole and the loop ends after it.
  while (line_end != std::string_view::npos) {
    head.remove_prefix(line_end + 2);
    line_end = head.find("\r\n");
    const std::string_view line = head.substr(0, line_end);
    const std::size_t colon = line.find(": ");
    if (colon != std::string_view::npos) {
      // Names keep the case they were sent in, and a repeated header keeps its last value.
      reply.headers[std::string(line.substr(0, colon))] = std::string(line.substr(colon + 2));
    }
  }
  reply.body = raw.substr(head_end + 4);
  return reply;
}

}  // namespace cbn::sso::testing
