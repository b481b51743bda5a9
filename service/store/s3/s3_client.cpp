/*
 * Turns a key, a query and headers into an S3 request and runs it through http_exchange, or only
 * writes its address for somebody else to use. The paths share one shape: a Request is filled and
 * signed, then the HTTP message is built from that same Request, so what is sent matches what was
 * signed. Keys come in bare; a version travels in the query.
 */
#include "store/s3/s3_client.h"

#include <boost/beast/http.hpp>
#include <chrono>
#include <stdexcept>

#include "util/crypto.h"

namespace cbn::svc::s3 {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Objects move through here in windows of a few MiB; a gateway that stops
// moving for two minutes is given up.
constexpr HttpLimits kLimits{std::chrono::seconds(120), std::chrono::seconds(120), 64ull * 1024 * 1024};

http::verb verb_of(const std::string& method) {
  const http::verb v = http::string_to_verb(method);
  if (v == http::verb::unknown) throw std::invalid_argument("unknown method " + method);
  return v;
}

// Writes a "=" even for an empty value: {"versions", ""} and {"prefix", "k"} give
// "?versions=&prefix=k".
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

Client::Client(Endpoint endpoint, std::string bucket, Credentials credentials)
    : endpoint_(std::move(endpoint)), bucket_(std::move(bucket)), credentials_(std::move(credentials)) {}

std::string Client::path_of(const std::string& key) const {
  return key.empty() ? "/" + bucket_ : "/" + bucket_ + "/" + key;
}

Response Client::send(const std::string& method, const std::string& key, const Pairs& query, Pairs headers,
                      const std::string& body) {
  // The body's hash is part of the signature, so the body must not change after this.
  Request sig{method, endpoint_.authority(), path_of(key),
              query,  std::move(headers),    body.empty() ? std::string(kEmptySha256) : sha256_hex(body)};
  sign_headers(
      sig, credentials_,
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  http::request<http::string_body> req(verb_of(method), target_of(sig.path, query), 11);
  req.set(http::field::host, endpoint_.authority());
  // Copied from sig after signing, so that the request carries the headers as they were signed.
  for (const auto& [k, v] : sig.headers) req.set(k, v);
  req.body() = body;
  // Gives an empty PUT, such as a copy, its "Content-Length: 0".
  if (!body.empty() || method == "PUT" || method == "POST") req.prepare_payload();
  return http_exchange(endpoint_, req, kLimits);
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
  // The body is streamed from disk, so size and sha256 must describe the file exactly as it is
  // now.
  req.content_length(size);
  return http_exchange(endpoint_, req, kLimits);
}

std::string Client::presign(const std::string& method, const std::string& key, const Pairs& query, const Pairs& headers,
                            std::int64_t now_s, std::int64_t expires_s) const {
  // The body is not known yet, so SigV4's marker for an unsigned payload stands in for its hash.
  Request sig{method, endpoint_.authority(), path_of(key), query, headers, "UNSIGNED-PAYLOAD"};
  return endpoint_.origin() + uri_encode(sig.path, true) + "?" + presign_query(sig, credentials_, now_s, expires_s);
}

}  // namespace cbn::svc::s3
