#pragma once
// Where the window may go. The top level only ever shows the app; frames of
// the app may show about: and data: content (never blob: pages); web addresses the user asked for open
// in the user's browser, never on a script's redirect.
#include <string_view>

namespace cbn::desktop {

enum class Navigation {
  Allow,          // the web view loads it
  Ignore,         // nothing happens
  OpenInBrowser,  // the web view stays; the address goes to the user's browser
};

// Whether an address is the app's own content (cbn://app).
bool is_own_address(std::string_view uri);

Navigation decide(std::string_view uri, bool new_window, bool user_gesture);

}  // namespace cbn::desktop
