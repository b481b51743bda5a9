#include "store/s3/s3_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <chrono>
#include <stdexcept>

#include "util/crypto.h"

namespace cbn::svc::s3 {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kTimeout = std::chrono::seconds(120);
constexpr std::uint64_t kMaxAnswer = 64ull * 1024 * 1024;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

http::verb verb_of(const std::string& method) {
  const http::verb v = http::string_to_verb(method);
  if (v == http::verb::unknown) throw std::invalid_argument("unknown method " + method);
  return v;
}

template <class Stream, class Body>
Response exchange(Stream& stream, http::request<Body>& req) {
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(kMaxAnswer);
  // A HEAD answer carries the object's length but no body.
  parser.skip(req.method() == http::verb::head);
  http::read(stream, buffer, parser);
  Response out;
  const auto& res = parser.get();
  out.status = static_cast<int>(res.result_int());
  for (const auto& f : res) out.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  out.body = res.body();
  return out;
}

template <class Body>
Response round_trip(const Endpoint& ep, http::request<Body>& req) {
  asio::io_context io;
  tcp::resolver resolver(io);
  const auto addresses = resolver.resolve(ep.host, ep.port);
  if (!ep.tls) {
    beast::tcp_stream stream(io);
    stream.expires_after(kTimeout);
    stream.connect(addresses);
    Response r = exchange(stream, req);
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    return r;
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
  stream.set_verify_callback(asio::ssl::host_name_verification(ep.host));
  beast::get_lowest_layer(stream).expires_after(kTimeout);
  beast::get_lowest_layer(stream).connect(addresses);
  stream.handshake(asio::ssl::stream_base::client);
  Response r = exchange(stream, req);
  beast::error_code ec;
  stream.shutdown(ec);
  return r;
}

std::string target_of(const std::string& path, const Pairs& query) {
  std::string t = uri_encode(path, true);
  std::string q;
  for (const auto& [k, v] : query) {
    q += q.empty() ? "?" : "&";
    q += uri_encode(k, false) + "=" + uri_encode(v, false);
  }
  return t + q;
}

}  // namespace

std::string Endpoint::authority() const {
  const bool default_port = (tls && port == "443") || (!tls && port == "80");
  return default_port ? host : host + ":" + port;
}

std::string Endpoint::origin() const { return std::string(tls ? "https://" : "http://") + authority(); }

std::optional<Endpoint> parse_endpoint(const std::string& text) {
  Endpoint ep;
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

std::string Response::header(const std::string& name) const {
  const std::string want = lower(name);
  for (const auto& [k, v] : headers) {
    if (lower(k) == want) return v;
  }
  return {};
}

Client::Client(Endpoint endpoint, std::string bucket, Credentials credentials)
    : endpoint_(std::move(endpoint)), bucket_(std::move(bucket)), credentials_(std::move(credentials)) {}

std::string Client::path_of(const std::string& key) const {
  return key.empty() ? "/" + bucket_ : "/" + bucket_ + "/" + key;
}

Response Client::send(const std::string& method, const std::string& key, const Pairs& query, Pairs headers,
                      const std::string& body) {
  Request sig{method, endpoint_.authority(), path_of(key),
              query,  std::move(headers),    body.empty() ? std::string(kEmptySha256) : sha256_hex(body)};
  sign_headers(
      sig, credentials_,
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  http::request<http::string_body> req(verb_of(method), target_of(sig.path, query), 11);
  req.set(http::field::host, endpoint_.authority());
  for (const auto& [k, v] : sig.headers) req.set(k, v);
  req.body() = body;
  if (!body.empty() || method == "PUT" || method == "POST") req.prepare_payload();
  return round_trip(endpoint_, req);
}

Response Client::put_file(const std::string& key, const std::filesystem::path& file, std::uint64_t size,
                          const std::string& sha256, Pairs headers) {
  Request sig{"PUT", endpoint_.authority(), path_of(key), {}, std::move(headers), sha256};
  sign_headers(
      sig, credentials_,
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  http::request<http::file_body> req(http::verb::put, target_of(sig.path, {}), 11);
  req.set(http::field::host, endpoint_.authority());
  for (const auto& [k, v] : sig.headers) req.set(k, v);
  beast::error_code ec;
  req.body().open(file.c_str(), beast::file_mode::scan, ec);
  if (ec) throw std::runtime_error("cannot read " + file.string() + ": " + ec.message());
  req.content_length(size);
  return round_trip(endpoint_, req);
}

std::string Client::presign(const std::string& method, const std::string& key, const Pairs& query, const Pairs& headers,
                            std::int64_t now_s, std::int64_t expires_s) const {
  Request sig{method, endpoint_.authority(), path_of(key), query, headers, "UNSIGNED-PAYLOAD"};
  return endpoint_.origin() + uri_encode(sig.path, true) + "?" + presign_query(sig, credentials_, now_s, expires_s);
}

}  // namespace cbn::svc::s3
