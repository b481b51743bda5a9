/*
 * Checks that hex is written in lower case, read in either case, and refused when malformed.
 */
#include "common/hex.h"

#include <gtest/gtest.h>

namespace {

TEST(Hex, WritesLowerCaseReadsEither) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x0f, 0xa0, 0xff, 0x5c};
  EXPECT_EQ(cbn::hex_encode(bytes), "000fa0ff5c");
  EXPECT_EQ(cbn::hex_decode("000FA0fF5c"), bytes);
  // Empty text is valid and gives an empty vector, not a missing value.
  EXPECT_EQ(cbn::hex_decode(""), std::vector<std::uint8_t>{});
}

TEST(Hex, RefusesMalformedText) {
  for (const char* text : {"0", "abc", "0g", "zz", " 00", "00 ", "0x00"}) {
    EXPECT_FALSE(cbn::hex_decode(text)) << text;
  }
}

}  // namespace
