#pragma once
// The service's own outgoing HTTP/1.1 requests (to the S3 gateway, to
// identity providers), over Beast: one connection per request, plain or
// TLS. TLS checks the server's certificate against the system's trust store
// and its host name. Every step has a deadline and the answer a size bound,
// so a server that stalls or sends without end costs a bounded wait.
#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cbn::svc {

struct HttpEndpoint {
  bool tls = false;
  std::string host;  // name or address
  std::string port;
  // The Host header: the host, with the port when it is not the default.
  std::string authority() const;
  std::string origin() const;  // "http://host:port"
};

// "http://127.0.0.1:7480", "https://s3.example.org"; nothing when malformed
// (a path, a query, user information).
std::optional<HttpEndpoint> parse_http_endpoint(const std::string& text);

// An absolute address split into where to connect and what to ask for.
struct HttpTarget {
  HttpEndpoint endpoint;
  std::string target;  // the path with its query, "/" at least
};
std::optional<HttpTarget> parse_http_url(const std::string& url);

struct HttpAnswer {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string header(const std::string& name) const;  // case-insensitive; empty when absent
};

struct HttpLimits {
  std::chrono::seconds connect{10};
  // A handshake, read or write that makes no progress for this long fails;
  // a long transfer that keeps moving does not.
  std::chrono::seconds idle{15};
  std::uint64_t max_answer_bytes = 1024 * 1024;
};

// Sends the request as it is (Host and every other field already set) and
// reads the answer; a HEAD's answer has no body. Throws when the server
// cannot be reached, a deadline passes, the certificate does not hold or
// the answer is malformed or larger than the bound.
HttpAnswer http_exchange(const HttpEndpoint& endpoint,
                         boost::beast::http::request<boost::beast::http::string_body>& req, const HttpLimits& limits);
HttpAnswer http_exchange(const HttpEndpoint& endpoint, boost::beast::http::request<boost::beast::http::file_body>& req,
                         const HttpLimits& limits);

}  // namespace cbn::svc
