#pragma once
// Start-up of the desktop program.
#include <functional>

namespace cbn::desktop {

// Assembles the application (plug-ins, the command table, the application
// context built on a thread of its own) and runs the event loop. Ends the
// process: status 0 when the window has closed, 101 when start-up fails.
[[noreturn]] void run();

class Application;

// The same, with one step on the built application before its event loop
// starts: the desktop test program installs its hooks there. The program
// users run passes nothing.
[[noreturn]] void run_with(const std::function<void(Application&)>& before_loop);

}  // namespace cbn::desktop
