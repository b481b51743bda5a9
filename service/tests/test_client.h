#pragma once
// The tests' HTTP client, over Beast, shaped like a browser's requests: one
// connection per request (asking the server to close it) unless kept alive,
// and a read deadline so a broken server fails the test instead of hanging
// it. Plain HTTP only: the service and the test gateway listen on loopback.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/message.h"

namespace cbn::svc::testing {

using Headers = http::Headers;
// Fields of an application/x-www-form-urlencoded body, in order.
using Form = std::vector<std::pair<std::string, std::string>>;

struct Response {
  int status = 0;
  Headers headers;
  std::string body;
  bool has_header(std::string_view name) const { return headers.find(name) != headers.end(); }
  // The index-th value of the name, "" when there is none.
  std::string header(std::string_view name, std::size_t index = 0) const;
  std::size_t header_count(std::string_view name) const { return headers.count(name); }
};
// Nothing when no whole answer came (refused, cut, too slow).
using Result = std::optional<Response>;

class HttpClient {
 public:
  HttpClient(std::string host, int port);
  // "http://host:port".
  explicit HttpClient(const std::string& origin);
  ~HttpClient();
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;

  // Sends the following requests on one connection while the server keeps it.
  void set_keep_alive(bool keep) { keep_alive_ = keep; }
  void set_read_timeout(int seconds) { read_timeout_ = std::chrono::seconds(seconds); }

  Result get(const std::string& path, const Headers& headers = {}) { return send("GET", path, headers); }
  Result options(const std::string& path, const Headers& headers = {}) { return send("OPTIONS", path, headers); }
  Result del(const std::string& path, const Headers& headers = {}, const std::string& body = {},
             const std::string& type = {}) {
    return send("DELETE", path, headers, body, type);
  }
  Result post(const std::string& path, const Headers& headers, const std::string& body, const std::string& type) {
    return send("POST", path, headers, body, type);
  }
  Result post(const std::string& path, const std::string& body, const std::string& type) {
    return send("POST", path, {}, body, type);
  }
  Result post(const std::string& path, const Form& form);
  Result put(const std::string& path, const Headers& headers, const std::string& body, const std::string& type) {
    return send("PUT", path, headers, body, type);
  }
  Result patch(const std::string& path, const Headers& headers, const std::string& body, const std::string& type) {
    return send("PATCH", path, headers, body, type);
  }
  // The body in chunks of chunk_size, with no length given first.
  Result post_chunked(const std::string& path, const Headers& headers, const std::string& body, std::size_t chunk_size,
                      const std::string& type);

  // A body without a type goes without Content-Type.
  Result send(const std::string& method, const std::string& path, const Headers& headers, const std::string& body = {},
              const std::string& type = {}, std::size_t chunk_size = 0);

 private:
  struct Connection;
  std::string host_;
  int port_ = 0;
  bool keep_alive_ = false;
  std::chrono::seconds read_timeout_{10};
  std::unique_ptr<Connection> connection_;  // kept between requests when alive
};

// The value of key in the query or fragment of an address, decoded; "" when absent.
std::string query_value(const std::string& url, const std::string& key);

}  // namespace cbn::svc::testing
