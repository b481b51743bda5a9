#include "sso/gio_browser_launcher.h"

#include <gio/gio.h>

namespace cbn::sso {

bool GioBrowserLauncher::open(const std::string& url) {
  GError* error = nullptr;
  // No launch context: the default handler is started detached, and nothing
  // waits for the browser to come up.
  const gboolean launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return launched != FALSE;
}

SsoBridge& desktop_sso_bridge() {
  static SsoBridge bridge(std::make_shared<GioBrowserLauncher>());
  return bridge;
}

}  // namespace cbn::sso
