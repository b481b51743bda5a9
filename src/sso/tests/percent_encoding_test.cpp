#include "sso/percent_encoding.h"

#include <gtest/gtest.h>

#include "common/utf8.h"

namespace cbn::sso {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

TEST(SsoPercentEncoding, ReturnAddressKeepsOnlyUnreservedBytes) {
  const Case cases[] = {
      {callback_address(1), "http%3A%2F%2F127.0.0.1%3A1%2Fauth%2Fcallback"},
      {callback_address(8080), "http%3A%2F%2F127.0.0.1%3A8080%2Fauth%2Fcallback"},
      {callback_address(65535), "http%3A%2F%2F127.0.0.1%3A65535%2Fauth%2Fcallback"},
      {"AZaz09-._~", "AZaz09-._~"},
      {" !*'();@&=+$,?#[]%", "%20%21%2A%27%28%29%3B%40%26%3D%2B%24%2C%3F%23%5B%5D%25"},
      {"\xC3\xA9", "%C3%A9"},  // upper-case hex, one escape per byte
      {std::string("\0\x7F\xFF", 3), "%00%7F%FF"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(c.input), c.expected) << c.input;
}

TEST(SsoPercentEncoding, DecodeIsOnePassAndLenient) {
  const Case cases[] = {
      {"a+b%20c", "a b c"},
      {"%2B", "+"},  // an encoded plus stays a plus
      {"%4a", "J"},
      {"%4A", "J"},
      {"%2541", "%41"},  // single pass: no second decoding
      {"%zz", "%zz"},
      {"%4", "%4"},  // a lone digit at the end keeps both characters
      {"%", "%"},
      {"%+5", "% 5"},
      {"%\xC3\xA9", "%\xC3\xA9"},  // a "%" before a non-ASCII character stays
      {"%C3%A9", "\xC3\xA9"},
      {"%FF", "\xEF\xBF\xBD"},  // invalid UTF-8 becomes U+FFFD
      {"abc%", "abc%"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.input), c.expected) << c.input;
}

TEST(SsoUtf8, LossyDecodingReplacesEachMaximalIllFormedPart) {
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // a valid four-byte sequence
      {"\xF0\x9F\x98", r},                       // cut short: one replacement
      {"\xF0\x9F\x98"
       "a",
       r + "a"},
      {"\xE0\x80\x80", r + r + r},  // overlong
      {"\xED\xA0\x80", r + r + r},  // surrogate
      {"\xC3", r},
      {"\x80"
       "a\xFE",
       r + "a" + r},
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.input), c.expected) << c.input;
}

TEST(SsoUtf8, SplitsAtRunsOfUnicodeWhiteSpace) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(split_unicode_whitespace("GET  /a \tHTTP/1.1"), (Pieces{"GET", "/a", "HTTP/1.1"}));
  EXPECT_EQ(split_unicode_whitespace("  GET\xC2\xA0/a\xE3\x80\x80x  "), (Pieces{"GET", "/a", "x"}));
  EXPECT_EQ(split_unicode_whitespace("\xEF\xBF\xBD/a"), (Pieces{"\xEF\xBF\xBD/a"}));
  EXPECT_TRUE(split_unicode_whitespace(" \t ").empty());
}

}  // namespace
}  // namespace cbn::sso
