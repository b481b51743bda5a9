#pragma once
// The application's private state, shared by its window, scheme and
// page-call files.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "lib/command_request.h"
#include "lib/framework.h"
#include "lib/glib_main_thread.h"
#include "lib/serial_worker.h"

namespace cbn::desktop {

// A page's command call as it arrived, its arguments not yet read: a large
// JSON body is parsed where the command runs, off the main loop for the
// store's commands.
struct PendingCall {
  std::string name;
  bool raw_body = false;  // sent as application/octet-stream
  std::vector<std::uint8_t> body;
  Headers headers;
  Responder respond;  // finishes the scheme request; main thread only
};

struct Application::Impl {
  std::deque<PendingCall> queue;
  bool running_command = false;
  bool app_page_loaded = false;
  GlibMainThread main_thread;
  SerialWorker store_worker{"cbn-store"};
};

}  // namespace cbn::desktop
