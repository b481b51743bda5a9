/*
 * Runs tables of inputs and exact outputs through percent_encode and percent_decode. The rows
 * cover each setting of the flags, bytes that are not text, and broken escapes, which must come
 * back unchanged.
 */
#include "common/percent.h"

#include <gtest/gtest.h>

namespace {

TEST(Percent, KeepsUnreservedBytesAndEncodesTheRest) {
  struct Case {
    std::string input;
    bool keep_slash;
    std::string expected;
  };
  // The explicit length on the NUL row matters: a plain literal would end at the NUL and test an
  // empty string.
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

TEST(Percent, DecodesWellFormedEscapesInOnePass) {
  struct Case {
    std::string input;
    bool plus_as_space;
    std::string expected;
  };
  // In the "%2B" row the flag is on, yet the plus survives, because only a literal "+" in the
  // input becomes a space.
  const Case cases[] = {
      {"a+b%20c", true, "a b c"},
      {"a+b%20c", false, "a+b c"},  // a path keeps its plus
      {"%2B", true, "+"},
      {"%4a%4A", false, "JJ"},
      {"%2541", false, "%41"},  // no second decoding
      {"%zz", false, "%zz"},
      {"%4", false, "%4"},
      {"abc%", false, "abc%"},
      {"%u0041", false, "%u0041"},                  // no %u escapes
      {"%FF%00", false, std::string("\xff\0", 2)},  // bytes as sent, valid UTF-8 or not
      {"", true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cbn::percent_decode(c.input, c.plus_as_space), c.expected) << c.input;
}

}  // namespace
