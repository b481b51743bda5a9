// The desktop's browser launcher (GIO), kept out of the core library so that
// cbn_sso stays free of GLib. Link target cbn_sso_gio.
#pragma once

#include <memory>

#include "sso/sso.h"

namespace cbn::sso {

// Opens the address with the desktop's default handler for its scheme
// (g_app_info_launch_default_for_uri); never goes through a shell.
class GioBrowserLauncher final : public BrowserLauncher {
 public:
  bool open(const std::string& url) override;
};

// The process-wide bridge of the desktop program, with the GIO launcher and
// the standard timings. Created on first use.
SsoBridge& desktop_sso_bridge();

}  // namespace cbn::sso
