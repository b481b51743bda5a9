// What one request to the loopback listener means: the reply it gets and,
// for a sign-in result, the outcome it ends the wait with. No sockets here.
#pragma once

#include <optional>
#include <string_view>

#include "sso/sso.h"

namespace cbn::sso {

struct CallbackVerdict {
  std::string_view status;            // status line text, e.g. "200 OK"
  std::string_view message;           // what the callback page says
  std::optional<SsoOutcome> outcome;  // present only for a sign-in result
};

// Reads the request line of `head` (the raw bytes read from the browser,
// possibly cut short) and decides the reply. Any method and protocol version
// are accepted; only the target's path and its "code"/"sso_error" keys count.
CallbackVerdict interpret_request(std::string_view head);

}  // namespace cbn::sso
