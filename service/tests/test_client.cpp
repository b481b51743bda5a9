/*
 * Sends HTTP/1.1 requests to one host over plain TCP and returns the whole answer, or nothing when
 * the exchange fails. The posting methods only shape their arguments for send(), which opens or
 * reuses the connection, writes the request and reads the answer. Connecting, writing and reading
 * are asynchronous operations that Connection::step() runs to their end, so a call blocks but has
 * deadlines. Calls on one client share its connection and must not overlap.
 */
#include "test_client.h"

#include <poll.h>
#include <sys/socket.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <limits>
#include <stdexcept>

#include "common/percent.h"
#include "util/http_client.h"

namespace cbn::svc::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

namespace {

// As browsers and common clients send a path: spaces, plus signs, line
// breaks and bytes beyond ASCII escaped, everything else as written.
std::string encode_path(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    // Without the cast a byte beyond ASCII could be negative where char is signed, and would index
    // outside kHex. A space, 0x20, becomes "%20".
    const auto c = static_cast<unsigned char>(ch);
    // Percent signs are not in the list, so a path that is already escaped goes out unchanged, as
    // does a query.
    if (c == ' ' || c == '+' || c == '\r' || c == '\n' || c == '\'' || c == ',' || c == ';' || c >= 0x80) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

// io is declared first because the stream is built on it and must be destroyed before it. The
// buffer lives as long as the connection, since a read may take in more than one step uses.
struct HttpClient::Connection {
  asio::io_context io;
  beast::tcp_stream stream{io};
  beast::flat_buffer buffer;

  // One asynchronous step, given up at the deadline.
  template <class Start>
  void step(std::chrono::seconds timeout, Start&& start) {
    // The deadline covers only operations started after it is set, and each step gets a fresh one.
    stream.expires_after(timeout);
    beast::error_code result;
    start([&result](beast::error_code ec, auto&&...) { result = ec; });
    // A context that has run out of work counts as stopped, and without this the next run() would
    // return at once.
    io.restart();
    io.run();
    if (result) throw beast::system_error(result);
  }

  // Whether the server has closed its side while the connection waited.
  bool closed_by_peer() {
    const int fd = stream.socket().native_handle();
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char c;
    // Peeking leaves the byte for the real read. Zero means the peer closed and a negative result
    // an error; waiting data counts as open.
    return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
  }
};

HttpClient::HttpClient(std::string host, int port) : host_(std::move(host)), port_(port) {}

HttpClient::HttpClient(const std::string& origin) {
  const auto ep = parse_http_endpoint(origin);
  if (!ep || ep->tls) throw std::invalid_argument("the test client takes an http:// origin: " + origin);
  host_ = ep->host;
  port_ = std::stoi(ep->port);
}

// Defined here, where Connection is a complete type, as destroying the owned connection requires.
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

// For a repeated header, index 1 asks for its second value. Too high an index gives an empty
// string, like a missing header.
std::string Response::header(std::string_view name, std::size_t index) const {
  auto [it, end] = headers.equal_range(name);
  for (; it != end; ++it, --index) {
    if (index == 0) return it->second;
  }
  return {};
}

Result HttpClient::post(const std::string& path, const Form& form) {
  std::string body;
  for (const auto& [k, v] : form) {
    if (!body.empty()) body += '&';
    // Both parts are encoded so that an ampersand or equals sign inside them cannot split the
    // pair.
    body += percent_encode(k) + "=" + percent_encode(v);
  }
  return send("POST", path, {}, body, "application/x-www-form-urlencoded");
}

Result HttpClient::post_chunked(const std::string& path, const Headers& headers, const std::string& body,
                                std::size_t chunk_size, const std::string& type) {
  return send("POST", path, headers, body, type, chunk_size);
}

Result HttpClient::send(const std::string& method, const std::string& path, const Headers& headers,
                        const std::string& body, const std::string& type, std::size_t chunk_size) {
  bhttp::request<bhttp::string_body> req;
  req.method_string(method);
  req.target(encode_path(path));
  req.version(11);
  for (const auto& [k, v] : headers) req.insert(k, v);
  const std::string authority = port_ == 80 ? host_ : host_ + ":" + std::to_string(port_);
  // The caller's headers are already in place, and the defaults fill only the gaps, so a test can
  // send its own Host.
  if (!req.count(bhttp::field::host)) req.set(bhttp::field::host, authority);
  if (!req.count(bhttp::field::accept)) req.set(bhttp::field::accept, "*/*");
  if (!keep_alive_ && !req.count(bhttp::field::connection)) req.set(bhttp::field::connection, "close");
  if (!type.empty()) req.insert(bhttp::field::content_type, type);
  // These methods announce a length of 0 even when the body is empty. A Content-Length given by
  // the caller is left alone.
  const bool takes_body = method == "POST" || method == "PUT" || method == "PATCH";
  if (chunk_size > 0) {
    req.chunked(true);
  } else if ((!body.empty() || takes_body) && !req.count(bhttp::field::content_length)) {
    req.content_length(body.size());
  }

  try {
    // A reused connection that the server has closed would fail this request, and nothing here
    // retries.
    if (connection_ && connection_->closed_by_peer()) connection_.reset();
    if (!connection_) {
      auto c = std::make_unique<Connection>();
      tcp::resolver resolver(c->io);
      const auto addresses = resolver.resolve(host_, std::to_string(port_));
      c->step(read_timeout_, [&](auto done) { c->stream.async_connect(addresses, std::move(done)); });
      connection_ = std::move(c);
    }
    Connection& c = *connection_;
    if (chunk_size > 0) {
      bhttp::request_serializer<bhttp::string_body> head(req);
      c.step(read_timeout_, [&](auto done) { bhttp::async_write_header(c.stream, head, std::move(done)); });
      // A body of 10 bytes with a chunk size of 4 goes out as 4, 4 and 2. An empty body sends only
      // the last chunk.
      for (std::size_t at = 0; at < body.size(); at += chunk_size) {
        const auto piece = asio::buffer(body.data() + at, std::min(chunk_size, body.size() - at));
        c.step(read_timeout_,
               [&](auto done) { asio::async_write(c.stream, bhttp::make_chunk(piece), std::move(done)); });
      }
      c.step(read_timeout_, [&](auto done) { asio::async_write(c.stream, bhttp::make_chunk_last(), std::move(done)); });
    } else {
      req.body() = body;
      bhttp::request_serializer<bhttp::string_body> whole(req);
      // Writing piece by piece gives each part its own deadline, so a large body is not bound by a
      // single one.
      while (!whole.is_done()) {
        c.step(read_timeout_, [&](auto done) { bhttp::async_write_some(c.stream, whole, std::move(done)); });
      }
    }

    bhttp::response_parser<bhttp::string_body> parser;
    parser.header_limit(64 * 1024);
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    // An answer to HEAD may state a length but has no body, so the parser must not wait for one.
    parser.skip(method == "HEAD");
    while (!parser.is_done()) {
      c.step(read_timeout_, [&](auto done) { bhttp::async_read_some(c.stream, c.buffer, parser, std::move(done)); });
    }
    const auto& res = parser.get();
    Response out;
    out.status = static_cast<int>(res.result_int());
    for (const auto& f : res) out.headers.emplace(std::string(f.name_string()), std::string(f.value()));
    out.body = res.body();
    if (!keep_alive_ || !res.keep_alive()) connection_.reset();
    return out;
  } catch (const std::exception&) {
    // After a failure the exchange may be half done, so the next call starts on a new connection.
    connection_.reset();
    return std::nullopt;
  }
}

// Returns the first match, decoded: key "b" in "/p?a=1&b=x%20y" gives "x y". A key without a value
// and a missing key both give an empty string.
std::string query_value(const std::string& url, const std::string& key) {
  const auto q = url.find_first_of("?#");
  if (q == std::string::npos) return {};
  std::string_view rest = std::string_view(url).substr(q + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    if (percent_decode(pair.substr(0, eq), true) != key) continue;
    return eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1), true);
  }
  return {};
}

}  // namespace cbn::svc::testing
