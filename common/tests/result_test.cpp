#include "common/result.h"

#include <gtest/gtest.h>

#include <string>

namespace cbn {
namespace {

Result<int, std::string> half(int n) {
  if (n % 2 != 0) return std::string("odd");
  return n / 2;
}

Result<int, std::string> quarter(int n) {
  CBN_ASSIGN_OR_RETURN(int h, half(n));
  return half(h);
}

TEST(ResultTest, ValuesErrorsAndEarlyReturn) {
  EXPECT_EQ(quarter(8).value(), 2);
  EXPECT_EQ(quarter(6).error(), "odd");  // from the second step
  EXPECT_EQ(quarter(3).error(), "odd");  // from the first
  Result<void, std::string> done;
  EXPECT_TRUE(done.ok());
  using Done = Result<void, std::string>;
  EXPECT_EQ(Done::fail("no").error(), "no");
  // When the value could be taken for the error, the error is said so.
  Result<std::string, std::string> text = failure(std::string("bad"));
  EXPECT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "bad");
  using Text = Result<std::string, std::string>;
  EXPECT_EQ(Text(std::string("good")).value(), "good");
}

}  // namespace
}  // namespace cbn
