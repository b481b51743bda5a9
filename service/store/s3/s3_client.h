#pragma once
// The service's own requests to an S3 bucket (path-style addressing), each
// signed with SigV4, over plain HTTP or TLS. One connection per request:
// these calls are few beside the transfers browsers make themselves.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "store/s3/sigv4.h"
#include "util/http_client.h"

namespace cbn::svc::s3 {

using Endpoint = HttpEndpoint;
// "http://127.0.0.1:7480", "https://s3.example.org"; nothing when malformed.
inline std::optional<Endpoint> parse_endpoint(const std::string& text) { return parse_http_endpoint(text); }

using Response = HttpAnswer;

class Client {
 public:
  Client(Endpoint endpoint, std::string bucket, Credentials credentials);

  // A request for an object key (empty key: the bucket itself).
  Response send(const std::string& method, const std::string& key, const Pairs& query, Pairs headers = {},
                const std::string& body = {});
  // PUT of a file's bytes; sha256 is the file's hex SHA-256 (signed).
  Response put_file(const std::string& key, const std::filesystem::path& file, std::uint64_t size,
                    const std::string& sha256, Pairs headers = {});
  // An absolute address a browser may use until now_s + expires_s. Each of
  // headers must be sent with exactly that value.
  std::string presign(const std::string& method, const std::string& key, const Pairs& query, const Pairs& headers,
                      std::int64_t now_s, std::int64_t expires_s) const;

  const Endpoint& endpoint() const { return endpoint_; }

 private:
  std::string path_of(const std::string& key) const;
  Endpoint endpoint_;
  std::string bucket_;
  Credentials credentials_;
};

}  // namespace cbn::svc::s3
