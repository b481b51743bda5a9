/*
 * Pins the codec from three sides: known vectors in both directions, round trips over many
 * lengths, and texts that must be refused with a reason.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

namespace {

std::string text_of(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

TEST(Base64, EncodesRfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    // The explicit string_view picks the text overload of base64_encode.
    EXPECT_EQ(cbn::base64_encode(std::string_view(plain)), encoded) << plain;
    const auto decoded = cbn::base64_decode(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(text_of(*decoded), plain);
  }
}

TEST(Base64, RoundTripsEveryByteValueAndLength) {
  std::vector<std::uint8_t> bytes;
  // Lengths 0 to 299 pass through each remainder modulo 3 many times. As 7 is odd, i * 7 modulo
  // 256 takes all 256 byte values within the first 256 steps.
  for (int i = 0; i < 300; ++i) {
    const auto encoded = cbn::base64_encode(bytes);
    const auto decoded = cbn::base64_decode(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, bytes);
    bytes.push_back(static_cast<std::uint8_t>(i * 7));
  }
}

TEST(Base64, RefusesNonCanonicalText) {
  const char* bad[] = {
      "Zg",        // missing padding
      "Zg=",       // short padding
      "Zh==",      // hidden bits set
      "Zm9=",      // hidden bits set (one pad)
      "Zg==Zg==",  // padding inside
      "Z===",      // three pads
      "=Zg=",      // pad first
      "Zm 9v",     // whitespace
      "Zm9v\n",    // trailing newline
      "Zm9-",      // URL-safe alphabet
      "Zm9_",     "Zm9v!A==",
  };
  for (const char* text : bad) {
    // A fresh object for each text, so a message left by an earlier case cannot satisfy the check
    // below.
    cbn::Base64Error error;
    EXPECT_FALSE(cbn::base64_decode(text, &error)) << text;
    EXPECT_FALSE(error.message.empty()) << text;
  }
}

}  // namespace
