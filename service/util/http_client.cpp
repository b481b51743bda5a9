/*
 * Carries out one HTTP/1.1 request over a fresh plain or TLS connection and hands back the status,
 * headers and body. Both public exchanges go to round_trip, which connects, shakes hands when TLS
 * is on and lets talk write the request and read the answer. Connect, handshake, write, read and
 * TLS close each go through step, which drives a private io_context until the handler has run, so
 * callers see blocking calls that throw. A deadline must be set on the lowest layer before each
 * step, because step sets none itself. Separate parsers turn address text into an endpoint and a
 * request target.
 */
#include "util/http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <stdexcept>

namespace cbn::svc {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

namespace {

// How long a TLS close may wait for the server's reply: the answer is in
// by then, so this wait only keeps the close polite.
constexpr std::chrono::seconds kCloseWait{2};

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char may hold.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Runs one asynchronous step to its end on the request's own context; the
// stream's deadline cancels it. Each step is asynchronous only so that the
// deadline holds: Beast's synchronous calls ignore it.
template <class Start>
void step(asio::io_context& io, Start&& start) {
  beast::error_code result;
  // The handler drops whatever else the operation reports, such as a byte count. Capturing result
  // by reference holds because run() below returns only once the handler is done.
  start([&result](beast::error_code ec, auto&&...) { result = ec; });
  // A context that has run out of work stays stopped, and a second run() would return at once
  // without doing anything. The restart lets one context serve the whole series of steps.
  io.restart();
  io.run();
  if (result) throw beast::system_error(result);
}

// Writes and reads in pieces rather than whole messages, so that the idle deadline starts afresh
// for each piece. With a 15 second limit, a transfer of several minutes succeeds as long as no
// single piece takes longer than that.
template <class Stream, class Body>
HttpAnswer talk(asio::io_context& io, Stream& stream, bhttp::request<Body>& req, const HttpLimits& limits) {
  auto& socket = beast::get_lowest_layer(stream);
  bhttp::serializer<true, Body> serializer(req);
  while (!serializer.is_done()) {
    socket.expires_after(limits.idle);
    step(io, [&](auto done) { bhttp::async_write_some(stream, serializer, std::move(done)); });
  }
  // Keeps bytes that were received but not yet parsed, so it has to outlive the single reads of
  // the loop.
  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  // A body over the limit ends the read with an error, which step throws.
  parser.body_limit(limits.max_answer_bytes);
  // A HEAD answer carries the object's length but no body.
  parser.skip(req.method() == bhttp::verb::head);
  while (!parser.is_done()) {
    socket.expires_after(limits.idle);
    step(io, [&](auto done) { bhttp::async_read_some(stream, buffer, parser, std::move(done)); });
  }
  HttpAnswer out;
  const auto& res = parser.get();
  out.status = static_cast<int>(res.result_int());
  // Repeated fields keep an entry each.
  for (const auto& f : res) out.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  // This moves the message out of the parser, and res refers into it, so status and headers are
  // copied first.
  out.body = std::move(parser.release().body());
  return out;
}

template <class Body>
HttpAnswer round_trip(const HttpEndpoint& ep, bhttp::request<Body>& req, const HttpLimits& limits) {
  asio::io_context io;
  tcp::resolver resolver(io);
  const auto addresses = resolver.resolve(ep.host, ep.port);
  if (!ep.tls) {
    beast::tcp_stream stream(io);
    // One deadline covers the whole address list: async_connect tries the addresses in turn, and
    // the limit is their total, not a limit for each.
    stream.expires_after(limits.connect);
    step(io, [&](auto done) { stream.async_connect(addresses, std::move(done)); });
    HttpAnswer answer = talk(io, stream, req, limits);
    // The answer is already complete, so a failed shutdown is dropped into ec instead of being
    // thrown.
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    return answer;
  }
  asio::ssl::context ctx(asio::ssl::context::tls_client);
  ctx.set_default_verify_paths();
  ctx.set_verify_mode(asio::ssl::verify_peer);
  beast::ssl_stream<beast::tcp_stream> stream(io, ctx);
  // SSL_set_tlsext_host_name is a macro with a C cast.
  if (SSL_ctrl(stream.native_handle(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
               const_cast<char*>(ep.host.c_str())) != 1) {
    throw std::runtime_error("TLS: cannot set the server name");
  }
  // verify_peer alone accepts a trusted certificate issued for some other host; this callback ties
  // it to ep.host. It must be in place before the handshake, which runs it.
  stream.set_verify_callback(asio::ssl::host_name_verification(ep.host));
  auto& socket = beast::get_lowest_layer(stream);
  socket.expires_after(limits.connect);
  step(io, [&](auto done) { socket.async_connect(addresses, std::move(done)); });
  socket.expires_after(limits.idle);
  step(io, [&](auto done) { stream.async_handshake(asio::ssl::stream_base::client, std::move(done)); });
  HttpAnswer answer = talk(io, stream, req, limits);
  socket.expires_after(kCloseWait);
  try {
    step(io, [&](auto done) { stream.async_shutdown(std::move(done)); });
  } catch (const beast::system_error&) {
    // Many servers close without answering the close; the answer stands.
  }
  return answer;
}

}  // namespace

std::string HttpEndpoint::authority() const {
  // With TLS, port 443 gives the bare host, while port 80 is written out.
  const bool default_port = (tls && port == "443") || (!tls && port == "80");
  return default_port ? host : host + ":" + port;
}

std::string HttpEndpoint::origin() const { return std::string(tls ? "https://" : "http://") + authority(); }

std::optional<HttpEndpoint> parse_http_endpoint(const std::string& text) {
  HttpEndpoint ep;
  std::string rest;
  if (text.rfind("http://", 0) == 0) {
    rest = text.substr(7);
  } else if (text.rfind("https://", 0) == 0) {
    ep.tls = true;
    rest = text.substr(8);
  } else {
    return std::nullopt;
  }
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  // Trailing slashes are gone by now, so a slash found here means a real path.
  if (rest.empty() || rest.find_first_of("/?#@ ") != std::string::npos) return std::nullopt;
  const auto colon = rest.rfind(':');
  if (colon != std::string::npos && rest.find(']') == std::string::npos) {
    ep.host = rest.substr(0, colon);
    ep.port = rest.substr(colon + 1);
    if (ep.port.empty() || ep.port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  } else {
    ep.host = rest;
    ep.port = ep.tls ? "443" : "80";
  }
  if (ep.host.empty()) return std::nullopt;
  return ep;
}

std::optional<HttpTarget> parse_http_url(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return std::nullopt;
  // The search starts after "://", or its own slashes would count as the path.
  const std::size_t path = url.find_first_of("/?#", scheme + 3);
  auto ep = parse_http_endpoint(url.substr(0, path));
  if (!ep) return std::nullopt;
  std::string target = path == std::string::npos ? "/" : url.substr(path);
  // The fragment stays with the client.
  target = target.substr(0, target.find('#'));
  // A query straight after the host gains its slash, so "?x=1" becomes "/?x=1"; a lone fragment
  // leaves nothing and becomes "/".
  if (target.empty() || target[0] != '/') target.insert(0, "/");
  return HttpTarget{std::move(*ep), std::move(target)};
}

// The first match wins when a field is repeated. An absent field and one with an empty value look
// the same to the caller.
std::string HttpAnswer::header(const std::string& name) const {
  const std::string want = lower(name);
  for (const auto& [k, v] : headers) {
    if (lower(k) == want) return v;
  }
  return {};
}

HttpAnswer http_exchange(const HttpEndpoint& endpoint, bhttp::request<bhttp::string_body>& req,
                         const HttpLimits& limits) {
  return round_trip(endpoint, req, limits);
}

HttpAnswer http_exchange(const HttpEndpoint& endpoint, bhttp::request<bhttp::file_body>& req,
                         const HttpLimits& limits) {
  return round_trip(endpoint, req, limits);
}

}  // namespace cbn::svc
