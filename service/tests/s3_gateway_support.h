#pragma once
// The S3 gateway the tests run against: its settings come from the
// variables deploy/objectstore writes (make check-objectstore starts it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "store/s3/s3_object_store.h"
#include "test_client.h"

namespace cbn::svc::testing {

inline std::optional<S3Settings> gateway_settings() {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  S3Settings s;
  s.endpoint = env("CBN_S3_ENDPOINT");
  s.bucket = env("CBN_S3_BUCKET");
  s.region = env("CBN_S3_REGION");
  s.access_key = env("CBN_S3_ACCESS_KEY");
  s.secret_key = env("CBN_S3_SECRET_KEY");
  if (s.endpoint.empty() || s.bucket.empty() || s.access_key.empty()) return std::nullopt;
  if (s.region.empty()) s.region = "us-east-1";
  return s;
}

#define CBN_REQUIRE_GATEWAY(settings) \
  auto settings = gateway_settings(); \
  if (!settings) GTEST_SKIP() << "no S3 gateway configured: run these through make check-objectstore"

// An absolute address split for the client: the origin and the rest.
struct Address {
  std::string origin;
  std::string target;
};
inline Address split_address(const std::string& url) {
  const auto slash = url.find('/', url.find("://") + 3);
  return {url.substr(0, slash), url.substr(slash)};
}

inline Result put_to(const std::string& url, const std::string& bytes, const Headers& headers = {},
                     const std::string& type = "application/octet-stream") {
  const Address a = split_address(url);
  HttpClient c(a.origin);
  c.set_read_timeout(60);
  return c.put(a.target, headers, bytes, type);
}

// A PUT to a signed upload address with the headers it was issued with.
inline Result put_slot(const UploadAddress& slot, const std::string& bytes) {
  Headers headers;
  std::string type;
  for (const auto& [k, v] : slot.headers) {
    if (k == "Content-Type") {
      type = v;
    } else {
      headers.emplace(k, v);
    }
  }
  return put_to(slot.url, bytes, headers, type);
}

inline Result get_from(const std::string& url) {
  const Address a = split_address(url);
  HttpClient c(a.origin);
  c.set_read_timeout(60);
  return c.get(a.target);
}

}  // namespace cbn::svc::testing
