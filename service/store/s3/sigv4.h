#pragma once
// AWS Signature Version 4 for S3: the signed Authorization header of the
// service's own requests, and presigned addresses (query authentication)
// that a browser uses without any credentials of its own.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cbn::svc::s3 {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Credentials {
  std::string access_key;
  std::string secret_key;
  std::string region;
};

// One request as it will be sent. `path` and the query are raw (not yet
// percent-encoded); `host` is the Host header's value.
struct Request {
  std::string method;
  std::string host;
  std::string path = "/";
  Pairs query;
  Pairs headers;  // besides Host; all of them are signed
  std::string payload_sha256 = "UNSIGNED-PAYLOAD";
};

inline constexpr std::string_view kEmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// RFC 3986 unreserved characters stay, everything else is %XX (upper case);
// '/' stays when keep_slash.
std::string uri_encode(std::string_view s, bool keep_slash);
// "20130524T000000Z" for seconds since the epoch.
std::string amz_date(std::int64_t epoch_s);

std::string canonical_request(const Request& r);
std::string string_to_sign(const Request& r, const std::string& amz_date_text, const std::string& region);

// Adds x-amz-date, x-amz-content-sha256 and Authorization to r.headers.
void sign_headers(Request& r, const Credentials& c, std::int64_t now_s);
// The percent-encoded query of a presigned address valid for expires_s
// seconds from now_s (r.query may hold other parameters, which get signed).
std::string presign_query(Request r, const Credentials& c, std::int64_t now_s, std::int64_t expires_s);

}  // namespace cbn::svc::s3
