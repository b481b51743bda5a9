#pragma once
// The automated desktop test drives the desktop test program (the real
// program plus these hooks, never shipped) through environment variables;
// without them nothing here runs.
//   CBN_DESKTOP_TEST_SCRIPT       a file with the body of an async JS function,
//                                 run in the page once the app has loaded; its
//                                 JSON result is printed to standard output
//   CBN_DESKTOP_TEST_HOLD=stdin   keep the window open until a line arrives on
//                                 standard input (for screenshots), then close
//   CBN_DESKTOP_TEST_SAVE_ANSWER  answers the save dialog with this path (empty:
//                                 cancel) after a nested main loop, as a modal
//                                 dialog would spin one
#include "lib/framework.h"

namespace cbn::desktop {

void install_test_mode_if_requested(Application& app);

}  // namespace cbn::desktop
