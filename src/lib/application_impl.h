#pragma once
// The application's private state, shared by its window, scheme and
// page-call files.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/command_request.h"
#include "lib/framework.h"
#include "lib/glib_main_thread.h"
#include "lib/serial_worker.h"
#include "lib/shared_body.h"

namespace cbn::desktop {

// Answers one page call: 200 with the JSON result, 400 with the one error
// (or another status with a plain text). Main thread only; the first answer
// counts.
using Answer = std::function<void(unsigned status, std::string_view body)>;

// One call of the page as the page channel delivered it (page_channel.h).
struct PageCall {
  std::string route;  // page_channel::kCommandRoute or kBridgeRoute
  std::string name;
  Headers headers;
  MappedBody body;
  Answer answer;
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
};

struct Application::Impl {
  std::deque<PendingCall> queue;
  bool running_command = false;
  bool app_page_loaded = false;
  GlibMainThread main_thread;
  SerialWorker store_worker{"cbn-store"};
};

}  // namespace cbn::desktop
