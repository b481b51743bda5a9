/*
 * Runs a closure once on the default main context, as an idle source that owns the closure's heap
 * copy.
 */
#include "lib/glib_main_thread.h"

#include <glib.h>

#include <memory>

namespace cbn::desktop {

void GlibMainThread::post(std::function<void()> work) {
  using Work = std::function<void()>;
  auto owned = std::make_unique<Work>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned.release(), [](gpointer data) { std::unique_ptr<Work>(static_cast<Work*>(data)); });
}

}  // namespace cbn::desktop
