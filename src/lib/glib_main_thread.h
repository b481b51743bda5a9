#pragma once
// Posts work to the GTK main loop, from any thread.
#include "lib/command_table.h"

namespace cbn::desktop {

class GlibMainThread final : public MainThreadPoster {
 public:
  void post(std::function<void()> work) override;
};

}  // namespace cbn::desktop
