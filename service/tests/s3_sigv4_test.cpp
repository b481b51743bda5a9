// The signer against the worked examples AWS publishes for S3 (their example
// keys, bucket and the date 2013-05-24T00:00:00Z).
#include <gtest/gtest.h>

#include "store/s3/sigv4.h"
#include "util/crypto.h"

namespace cbn::svc::s3 {
namespace {

const Credentials kExample{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "us-east-1"};
constexpr std::int64_t kWhen = 1369353600;  // 20130524T000000Z
constexpr const char* kHost = "examplebucket.s3.amazonaws.com";

std::string signature_of(const Request& r) {
  const auto& auth = r.headers.back().second;
  return auth.substr(auth.rfind("Signature=") + 10);
}

TEST(SigV4, HeaderSignaturesMatchThePublishedExamples) {
  const struct {
    const char* what;
    Request request;
    const char* signature;
  } cases[] = {
      {"GET object with a range",
       {"GET", kHost, "/test.txt", {}, {{"Range", "bytes=0-9"}}, std::string(kEmptySha256)},
       "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
      {"PUT object: a key with '$', a date and a storage class",
       {"PUT",
        kHost,
        "/test$file.text",
        {},
        {{"Date", "Fri, 24 May 2013 00:00:00 GMT"}, {"x-amz-storage-class", "REDUCED_REDUNDANCY"}},
        sha256_hex("Welcome to Amazon S3.")},
       "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
      {"GET bucket lifecycle: a query name without value",
       {"GET", kHost, "/", {{"lifecycle", ""}}, {}, std::string(kEmptySha256)},
       "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
      {"GET bucket: query parameters sorted",
       {"GET", kHost, "/", {{"prefix", "J"}, {"max-keys", "2"}}, {}, std::string(kEmptySha256)},
       "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    sign_headers(c.request, kExample, kWhen);
    EXPECT_EQ(signature_of(c.request), c.signature);
    EXPECT_EQ(c.request.headers.back().second.rfind(
                  "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,", 0),
              0u);
  }
}

TEST(SigV4, CanonicalRequestOfTheGetExample) {
  Request r{"GET", kHost, "/test.txt", {}, {{"Range", "bytes=0-9"}}, std::string(kEmptySha256)};
  r.headers.emplace_back("x-amz-content-sha256", std::string(kEmptySha256));
  r.headers.emplace_back("x-amz-date", "20130524T000000Z");
  EXPECT_EQ(canonical_request(r),
            "GET\n/test.txt\n\nhost:examplebucket.s3.amazonaws.com\nrange:bytes=0-9\n"
            "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
            "x-amz-date:20130524T000000Z\n\nhost;range;x-amz-content-sha256;x-amz-date\n"
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(SigV4, PresignedAddressMatchesThePublishedExample) {
  const std::string q = presign_query({"GET", kHost, "/test.txt", {}, {}, ""}, kExample, kWhen, 86400);
  EXPECT_EQ(q,
            "X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2F"
            "aws4_request&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host&X-Amz-Signature="
            "aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
}

TEST(SigV4, EncodingKeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(uri_encode("a b+c/d~e_f.g-h", false), "a%20b%2Bc%2Fd~e_f.g-h");
  EXPECT_EQ(uri_encode("vaults/x y/é", true), "vaults/x%20y/%C3%A9");
  EXPECT_EQ(amz_date(kWhen), "20130524T000000Z");
}

}  // namespace
}  // namespace cbn::svc::s3
