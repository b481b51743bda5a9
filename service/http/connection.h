#pragma once
// Reading requests off a connection with limits httplib does not have: the
// size and field count of a request's header block, and the time its
// header block may take to arrive.
#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace cbn::svc::http {

struct HeadLimits {
  std::size_t max_bytes = 64 * 1024;  // request line and header fields together
  std::size_t max_fields = 100;
  std::chrono::seconds deadline{20};  // from the first byte of a request to its blank line
};

// httplib's server with its own connection loop: one buffered stream per
// connection that measures each header block as httplib reads it, and
// answers 431 (too large) or 408 (too slow) itself before closing.
class GuardedServer final : public httplib::Server {
 public:
  explicit GuardedServer(HeadLimits limits) : limits_(limits) {}

 private:
  bool process_and_close_socket(socket_t sock) override;
  HeadLimits limits_;
};

// For a handler that answers without reading the body: the connection is
// closed after this response, so the unread bytes are never taken for a
// request. Marks the request so httplib says so in its answer.
void close_after_response(const httplib::Request& req);

}  // namespace cbn::svc::http
