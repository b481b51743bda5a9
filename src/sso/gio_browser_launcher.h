// The desktop's browser launcher (GIO), kept out of the core library so that
// cbn_sso stays free of GLib. Link target cbn_sso_gio.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "sso/sso.h"

namespace cbn::sso {

// Whether a variable of this process's environment is meant for this
// program alone: its CBN_* settings and the engine and toolkit switches the
// host sets for its own web view (shared memory for scripts, no GL). A
// browser that inherited the shared-memory switch would hand shared memory
// to every site it opens.
bool is_host_only_variable(std::string_view name);

// Opens the address with the desktop's default handler for its scheme, with
// the host-only variables removed from the handler's environment; never goes
// through a shell. False when no handler could be started.
bool launch_default_handler(const std::string& uri);

// Opens the sign-in address with launch_default_handler.
class GioBrowserLauncher final : public BrowserLauncher {
 public:
  bool open(const std::string& url) override;
};

// The process-wide bridge of the desktop program, with the GIO launcher and
// the standard timings. Created on first use.
SsoBridge& desktop_sso_bridge();

}  // namespace cbn::sso
