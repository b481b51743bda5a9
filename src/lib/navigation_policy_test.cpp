#include <gtest/gtest.h>

#include <string>

#include "lib/navigation_policy.h"

namespace cbn::desktop {
namespace {

TEST(NavigationPolicy, TheWindowShowsOnlyTheAppAndHandsWebAddressesToTheBrowser) {
  using enum Navigation;
  struct Case {
    const char* uri;
    bool new_window;
    bool user_gesture;
    Navigation expected;
  };
  const Case cases[] = {
      {"cbn://app/index.html", false, false, Allow},
      {"cbn://app", false, false, Allow},
      {"cbn://app/vault/7", false, true, Allow},
      // The app's own pages never open a second window.
      {"cbn://app/index.html", true, true, Ignore},
      // A relative link in a rendered message or note resolves to the app's own scheme.
      {"cbn://app/vaults", true, true, Ignore},
      {"cbn://app", true, false, Ignore},
      {"CBN://app/vaults", true, true, Ignore},
      {"cbn://apps/index.html", false, false, Ignore},
      {"cbn://other/", false, false, Ignore},
      {"about:blank", false, false, Allow},
      // Generated pages never take the app's place, whether a script or a click asks.
      {"blob:cbn://app/1f0c", false, false, Ignore},
      {"blob:cbn://app/1f0c", false, true, Ignore},
      {"blob:cbn://app/1f0c", true, true, Ignore},
      {"data:text/html,x", false, false, Allow},
      {"about:blank", true, true, Ignore},
      {"data:text/html,x", true, true, Ignore},
      {"BLOB:cbn://app/1f0c", false, true, Ignore},
      // A link the user followed, or a new window, goes to the browser.
      {"https://example.org/help", false, true, OpenInBrowser},
      {"http://example.org/", true, false, OpenInBrowser},
      {"mailto:someone@example.org", false, true, OpenInBrowser},
      // A script's redirect goes nowhere.
      {"https://example.org/help", false, false, Ignore},
      {"mailto:someone@example.org", false, false, Ignore},
      // Nothing else leaves the app, asked for or not.
      {"file:///etc/passwd", false, true, Ignore},
      {"file:///etc/passwd", true, true, Ignore},
      {"javascript:alert(1)", true, true, Ignore},
      {"ftp://example.org/", true, true, Ignore},
      {"", false, true, Ignore},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide(c.uri, c.new_window, c.user_gesture), c.expected)
        << c.uri << " new_window=" << c.new_window << " gesture=" << c.user_gesture;
  }
}

}  // namespace
}  // namespace cbn::desktop
