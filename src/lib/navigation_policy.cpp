#include "lib/navigation_policy.h"

namespace cbn::desktop {

bool is_own_address(std::string_view uri) { return uri.starts_with("cbn://app/") || uri == "cbn://app"; }

Navigation decide(std::string_view uri, bool new_window, bool user_gesture) {
  if (!new_window) {
    if (is_own_address(uri)) return Navigation::Allow;
    // A blob: page would replace the app with no way back but a restart. The
    // engine does not say which frame asks, and the app puts blob: pages in
    // no frame, so none is shown. (The engine itself keeps data: pages out
    // of the top level.)
    if (uri.starts_with("about:") || uri.starts_with("data:")) return Navigation::Allow;
  }
  const bool web_address = uri.starts_with("https://") || uri.starts_with("http://") || uri.starts_with("mailto:");
  if (web_address && (new_window || user_gesture)) return Navigation::OpenInBrowser;
  return Navigation::Ignore;
}

}  // namespace cbn::desktop
