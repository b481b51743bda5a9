/*
 * Feeds raw request heads to interpret_request and compares the page message, status and outcome
 * it decides on. No socket is involved, so malformed and truncated heads can be listed in one
 * table next to ordinary ones. Each row names the expected message and values, and the status is
 * derived from the message.
 */
#include "sso/callback_request.h"

#include <gtest/gtest.h>

#include "sso/sso_messages.h"

namespace cbn::sso {
namespace {

using messages::kPageNotAResult;
using messages::kPageNotCompleted;
using messages::kPageNotFound;
using messages::kPageReceived;
using std::nullopt;

// An absent code or error is nullopt, while an empty string means the parameter was there without
// a value.
struct Case {
  std::string head;
  std::string_view message;  // the status follows from it
  std::optional<std::string> code;
  std::optional<std::string> error;
};

// A sign-in that was not completed is still a valid result, so it falls through to 200 like a
// received one.
std::string_view status_for(std::string_view message) {
  if (message == kPageNotFound) return messages::kStatusNotFound;
  if (message == kPageNotAResult) return messages::kStatusBadRequest;
  return messages::kStatusOk;
}

TEST(SsoCallbackRequest, DecidesReplyAndOutcomeFromTheRequestLine) {
  // For a repeated name the last value wins, so "code=one&code=two" gives "two". A pair is split
  // at its first "=", so "code=a=b" gives "a=b", and a bare "code" counts as an empty value.
  // Values are decoded but names are not: "%63ode" does not match "code". A byte that is not valid
  // UTF-8 becomes U+FFFD, the three bytes EF BF BD.
  const Case cases[] = {
      {"GET /auth/callback?code=abc HTTP/1.1\r\nHost: x\r\n\r\n", kPageReceived, "abc", nullopt},
      {"GET /auth/callback?sso_error=access+denied HTTP/1.1\r\n\r\n", kPageNotCompleted, nullopt, "access denied"},
      {"GET /auth/callback?code=c1&sso_error=e%21 HTTP/1.1\r\n\r\n", kPageNotCompleted, "c1", "e!"},
      {"GET /auth/callback?sso_error=x&code=c HTTP/1.1\r\n\r\n", kPageNotCompleted, "c", "x"},
      {"GET /auth/callback?code=one&code=two HTTP/1.1\r\n\r\n", kPageReceived, "two", nullopt},
      {"GET /auth/callback?code= HTTP/1.1\r\n\r\n", kPageReceived, "", nullopt},
      {"GET /auth/callback?code HTTP/1.1\r\n\r\n", kPageReceived, "", nullopt},
      {"GET /auth/callback?state=s&&code=a%2Bb%20c&x HTTP/1.1\r\n\r\n", kPageReceived, "a+b c", nullopt},
      {"GET /auth/callback?code=a=b HTTP/1.1\r\n\r\n", kPageReceived, "a=b", nullopt},
      // Any method and protocol version.
      {"POST /auth/callback?code=p HTTP/1.0\r\n\r\n", kPageReceived, "p", nullopt},
      {"GET /auth/callback?code=lf\n\n", kPageReceived, "lf", nullopt},
      {"GET /auth/callback?code=short", kPageReceived, "short", nullopt},  // head cut short
      {"GET\t /auth/callback?code=tab   HTTP/1.1\r\n\r\n", kPageReceived, "tab", nullopt},
      // The callback path without a result.
      {"GET /auth/callback HTTP/1.1\r\n\r\n", kPageNotAResult, nullopt, nullopt},
      {"GET /auth/callback? HTTP/1.1\r\n\r\n", kPageNotAResult, nullopt, nullopt},
      {"GET /auth/callback?state=x&foo HTTP/1.1\r\n\r\n", kPageNotAResult, nullopt, nullopt},
      {"GET /auth/callback?CODE=x&Sso_Error=y HTTP/1.1\r\n\r\n", kPageNotAResult, nullopt, nullopt},
      {"GET /auth/callback?%63ode=x HTTP/1.1\r\n\r\n", kPageNotAResult, nullopt, nullopt},
      // Any other path, and requests without a target.
      {"GET /auth/callback/?code=x HTTP/1.1\r\n\r\n", kPageNotFound, nullopt, nullopt},
      {"GET /Auth/Callback?code=x HTTP/1.1\r\n\r\n", kPageNotFound, nullopt, nullopt},
      {"GET /favicon.ico HTTP/1.1\r\n\r\n", kPageNotFound, nullopt, nullopt},
      {"GET http://127.0.0.1:1/auth/callback?code=x HTTP/1.1\r\n\r\n", kPageNotFound, nullopt, nullopt},
      {"GET\r\n\r\n", kPageNotFound, nullopt, nullopt},
      {"", kPageNotFound, nullopt, nullopt},
      {"\xFF\xFE /auth/callback?code=\xFF HTTP/1.1\r\n\r\n", kPageReceived, "\xEF\xBF\xBD", nullopt},
      // Only the first line counts.
      {"GET / HTTP/1.1\r\nX: /auth/callback?code=x\r\n\r\n", kPageNotFound, nullopt, nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    const CallbackVerdict verdict = interpret_request(c.head);
    EXPECT_EQ(verdict.message, c.message);
    EXPECT_EQ(verdict.status, status_for(c.message));
    // This asks whether a value is present, not whether it is empty, so the "code=" row expects an
    // outcome. Rows with neither value must give none, which is how a request leaves the wait
    // running.
    if (c.code || c.error) {
      ASSERT_TRUE(verdict.outcome.has_value());
      EXPECT_EQ(verdict.outcome->code, c.code);
      EXPECT_EQ(verdict.outcome->error, c.error);
      EXPECT_FALSE(verdict.outcome->cancelled);
    } else {
      EXPECT_FALSE(verdict.outcome.has_value());
    }
  }
}

}  // namespace
}  // namespace cbn::sso
