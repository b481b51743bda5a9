/*
 * Checks that a message is escaped before it enters the callback page and that the reply's head
 * matches the body that follows it.
 */
#include "sso/callback_page.h"

#include <gtest/gtest.h>

namespace cbn::sso {
namespace {

TEST(SsoCallbackPage, MarkupInAMessageIsShownAsText) {
  const std::string page = callback_page("<img src=x onerror=\"a('&')\">");
  EXPECT_NE(page.find("<p>&lt;img src=x onerror=&quot;a(&#39;&amp;&#39;)&quot;&gt;</p>"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
}

TEST(SsoCallbackPage, ReplyLengthCountsBytesOfTheBody) {
  // "Zurück" has six letters but seven bytes; a length counted in characters would make the
  // browser drop the last byte.
  const std::string reply = callback_reply("200 OK", "Zurück zu Cobaltnest.");  // two-byte ü
  const std::size_t head_end = reply.find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos);
  const std::string body = reply.substr(head_end + 4);
  EXPECT_NE(reply.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_FALSE(body.ends_with("\n"));
}

}  // namespace
}  // namespace cbn::sso
