/*
 * Pins down which start addresses are accepted and which of two messages a refused one gets.
 * start_address_error returns no value for a good address; otherwise it returns the message, which
 * the tests compare with the shared constants.
 */
#include "sso/start_address.h"

#include <gtest/gtest.h>

#include "sso/sso_messages.h"

namespace cbn::sso {
namespace {

TEST(SsoStartAddress, AcceptsAbsoluteHttpAddressesWithoutQuery) {
  // Non-ASCII host names pass as they are. That literal is split because a hex escape would also
  // swallow the "c" of "cher", which is a hex digit.
  for (const char* ok :
       {"https://cobaltnest.example/api/auth/oidc/google/start", "http://127.0.0.1:8787/api/auth/oidc/start",
        "https://a", "https://xn--bcher-kva.example/%C3%A9",
        "https://b\xC3\xBC"
        "cher.example/"}) {
    EXPECT_EQ(start_address_error(ok), std::nullopt) << ok;
  }
}

TEST(SsoStartAddress, RefusesWhatCannotBeOpened) {
  struct Case {
    std::string address;
    std::string_view error;
  };
  const std::string_view absolute = messages::kAddressNotAbsolute;
  const std::string_view query = messages::kAddressHasQuery;
  // The order of the checks shows where an address has two faults: "a b?c" gets the not-absolute
  // message, so white space counts before the query. The entry with a NUL passes its length, 27 +
  // 1 + 5 = 33, because a plain literal would end at the NUL and leave a valid address.
  const Case cases[] = {
      {"HTTPS://cobaltnest.example/start", absolute},
      {"Http://cobaltnest.example/start", absolute},
      {"ftp://cobaltnest.example/start", absolute},
      {"/api/auth/oidc/start", absolute},
      {"cobaltnest.example/start", absolute},
      {"", absolute},
      {" https://cobaltnest.example/start", absolute},
      {"https://cobaltnest.example/start?x=1", query},
      {"https://cobaltnest.example/start?", query},
      {"https://cobaltnest.example/start#frag", query},
      {"ftp://x?y", absolute},  // the prefix is checked first
      // White space and control characters anywhere.
      {"https://cobaltnest.example/st art", absolute},
      {"https://cobaltnest.example/start\t", absolute},
      {"https://cobaltnest.example/start\n--new-window", absolute},
      {"https://cobaltnest.example/start\r", absolute},
      {std::string("https://cobaltnest.example/\0start", 33), absolute},
      {"https://cobaltnest.example/\x7F", absolute},
      {"https://cobaltnest.example/\xC2\x85", absolute},      // U+0085 next line
      {"https://cobaltnest.example/\xC2\xA0", absolute},      // U+00A0 no-break space
      {"https://cobaltnest.example/\xE2\x80\xA8", absolute},  // U+2028 line separator
      {"https://cobaltnest.example/a b?c", absolute},
  };
  for (const auto& c : cases) EXPECT_EQ(start_address_error(c.address), c.error) << c.address;
}

}  // namespace
}  // namespace cbn::sso
