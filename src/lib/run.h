#pragma once
// Start-up of the desktop program.

namespace cbn::desktop {

// Assembles the application (plug-ins, the command table, the application
// context built on a thread of its own) and runs the event loop. Ends the
// process: status 0 when the window has closed, 101 when start-up fails.
[[noreturn]] void run();

}  // namespace cbn::desktop
