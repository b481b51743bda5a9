/*
 * Opens addresses through GIO with a cleaned environment. The launcher class passes each address
 * to launch_default_handler, which drops every variable that is_host_only_variable picks out from
 * the launch context, leaving this process's own environment as it is.
 */
#include "sso/gio_browser_launcher.h"

#include <gio/gio.h>

#include <array>

namespace cbn::sso {

bool is_host_only_variable(std::string_view name) {
  static constexpr std::array<std::string_view, 3> kSwitches = {"JSC_useSharedArrayBuffer", "GDK_GL",
                                                                "WEBKIT_DISABLE_DMABUF_RENDERER"};
  if (name.starts_with("CBN_")) return true;
  for (std::string_view known : kSwitches) {
    if (name == known) return true;
  }
  return false;
}

bool launch_default_handler(const std::string& uri) {
  GAppLaunchContext* context = g_app_launch_context_new();
  gchar** environment = g_get_environ();
  for (gchar** entry = environment; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    // The name is a view into "NAME=value" and not null-terminated, so it is copied for the C
    // call.
    if (is_host_only_variable(name)) g_app_launch_context_unsetenv(context, std::string(name).c_str());
  }
  g_strfreev(environment);
  GError* error = nullptr;
  // The handler is started detached: nothing waits for the browser to come up.
  const gboolean launched = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
  if (error != nullptr) g_error_free(error);
  g_object_unref(context);
  return launched != FALSE;
}

bool GioBrowserLauncher::open(const std::string& url) { return launch_default_handler(url); }

SsoBridge& desktop_sso_bridge() {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static SsoBridge bridge(std::make_shared<GioBrowserLauncher>());
  return bridge;
}

}  // namespace cbn::sso
