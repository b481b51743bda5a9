#pragma once
// The application's private state, shared by its window, scheme and
// page-call files.
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "lib/command_request.h"
#include "lib/framework.h"
#include "lib/glib_main_thread.h"
#include "lib/serial_worker.h"
#include "lib/shared_body.h"

namespace cbn::desktop {

// Wall-clock milliseconds since the epoch (CommandTiming).
inline double wall_clock_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// One call of the page as the page channel delivered it (page_channel.h).
struct PageCall {
  std::string route;  // page_channel::kCommandRoute or kBridgeRoute
  std::string name;
  Headers headers;
  MappedBody body;
  Responder answer;    // main thread only; the first answer counts
  double arrived = 0;  // wall_clock_ms() once the body is mapped
};

// A page's command call as it arrived, its arguments not yet read: a large
// JSON body is parsed where the command runs, off the main loop for the
// store's commands.
struct PendingCall {
  std::string name;
  bool raw_body = false;  // sent as application/octet-stream
  MappedBody body;
  Headers headers;
  Responder respond;  // answers the page call; main thread only
  double arrived = 0;
};

struct Application::Impl {
  std::deque<PendingCall> queue;
  bool running_command = false;
  bool app_page_loaded = false;
  GlibMainThread main_thread;
  // Unmaps the bodies of the store's calls; declared first, so that it goes
  // last, after the store's worker that hands it work.
  SerialWorker release_worker{"cbn-release"};
  SerialWorker store_worker{"cbn-store"};
};

}  // namespace cbn::desktop
