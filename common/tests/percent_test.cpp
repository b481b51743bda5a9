#include "common/percent.h"

#include <gtest/gtest.h>

namespace {

TEST(Percent, KeepsUnreservedBytesAndEncodesTheRest) {
  struct Case {
    std::string input;
    bool keep_slash;
    std::string expected;
  };
  const Case cases[] = {
      {"AZaz09-._~", false, "AZaz09-._~"},
      {"a b+c&d=e", false, "a%20b%2Bc%26d%3De"},
      {"/bucket/a b", false, "%2Fbucket%2Fa%20b"},
      {"/bucket/a b", true, "/bucket/a%20b"},
      {"\xc3\xa9\xff", false, "%C3%A9%FF"},
      {std::string("\0!", 2), false, "%00%21"},
      {"", false, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cbn::percent_encode(c.input, c.keep_slash), c.expected) << c.input;
}

}  // namespace
