// The page's calls through the bridge: who may call, the command queue, and
// the bridge's own calls (zoom, clipboard picture).
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/application_impl.h"
#include "lib/command_errors.h"
#include "lib/command_payload.h"
#include "lib/command_table.h"
#include "lib/navigation_policy.h"
#include "lib/page_bridge.h"
#include "lib/page_channel.h"
#include "lib/plugins.h"

namespace cbn::desktop {
namespace {

// The first value of a header the page sent, "" when absent. The bridge
// sends names in lower case, as the Headers object gives them.
std::string header_of(const Headers& headers, std::string_view name) {
  for (const Header& h : headers) {
    if (h.name == name) return h.value;
  }
  return "";
}

}  // namespace

bool Application::from_own_page(const PageCall& call) const {
  // Only the app's own page gets the channel, in its main frame; the token
  // proves the call came through the bridge injected into that page, which
  // takes the channel before any page script runs.
  const char* page = webkit_web_view_get_uri(web_view_);
  if (!page || !is_own_address(page)) return false;
  const std::string token = header_of(call.headers, kBridgeTokenHeader);
  return !bridge_token_.empty() && token == bridge_token_;
}

void Application::serve_page_call(PageCall call) {
  if (call.route == page_channel::kCommandRoute) {
    serve_command(std::move(call));
  } else if (call.route == page_channel::kBridgeRoute) {
    serve_bridge_call(std::move(call));
  } else {
    call.answer(Reply::error("not found"));
  }
}

void Application::serve_command(PageCall call) {
  if (!from_own_page(call)) {
    call.answer(Reply::error(command_not_allowed(call.name)));
    return;
  }
  const bool raw = header_of(call.headers, "content-type") == "application/octet-stream";
  impl_->queue.push_back(PendingCall{std::move(call.name), raw, std::move(call.body), std::move(call.headers),
                                     std::move(call.answer), call.arrived});
  run_queued_commands();
}

namespace {

// The call's arguments: raw bytes as sent, anything else as JSON.
std::optional<Payload> read_payload(const PendingCall& call, std::span<const std::uint8_t> body) {
  if (call.raw_body) return Payload(std::vector<std::uint8_t>(body.begin(), body.end()));
  std::optional<nlohmann::json> value = parse_command_arguments(body);
  if (!value) return std::nullopt;
  return Payload(std::move(*value));
}

constexpr std::string_view kNotJson = "the call's arguments are not valid JSON";

}  // namespace

// Commands run one at a time, in the order the page sent them. A native
// dialog spins a nested main loop, in which the page's next request can
// arrive; it waits in the queue until the running command has answered.
// The store's commands run on the store's worker thread, so a large save
// leaves the window responsive; the next call starts once the answer is
// back on the main loop.
void Application::run_queued_commands() {
  if (impl_->running_command) return;
  impl_->running_command = true;
  while (!impl_->queue.empty()) {
    PendingCall call = std::move(impl_->queue.front());
    impl_->queue.pop_front();
    if (command_thread(call.name) == CommandThread::Worker) {
      run_on_store_worker(std::move(call));
      return;
    }
    std::optional<Payload> payload = read_payload(call, call.body.bytes());
    call.body = {};
    if (!payload) {
      call.respond(Reply::error(kNotJson));
      continue;
    }
    CommandRequest request{call.name, std::move(*payload), std::move(call.headers), call.respond};
    if (test_hooks_.before_command) test_hooks_.before_command(request);
    if (!handler_ || !handler_(request, *this)) call.respond(Reply::error(command_not_found(call.name)));
  }
  impl_->running_command = false;
}

void Application::run_on_store_worker(PendingCall call) {
  auto shared = std::make_shared<PendingCall>(std::move(call));
  impl_->store_worker.post([this, shared] {
    auto timing = std::make_shared<CommandTiming>();
    timing->started = wall_clock_ms();
    MappedBody body = std::move(shared->body);
    timing->body_bytes = body.bytes().size();
    auto reply = std::make_shared<Reply>(Reply::error(kNotJson));
    std::optional<Payload> payload = read_payload(*shared, body.bytes());
    timing->decoded = wall_clock_ms();
    if (payload) {
      CommandRequest request{shared->name, std::move(*payload), shared->headers, [reply](Reply answer) {
                               *reply = std::move(answer);
                             }};
      if (test_hooks_.before_command) test_hooks_.before_command(request);
      if (!handler_ || !handler_(request, *this)) *reply = Reply::error(command_not_found(shared->name));
    }
    timing->ran = wall_clock_ms();
    impl_->main_thread.post([this, shared, reply, timing] {
      timing->answering = wall_clock_ms();
      timing->answer_bytes = reply->size();
      shared->respond(std::move(*reply));
      timing->answered = wall_clock_ms();
      if (test_hooks_.after_command) {
        timing->name = shared->name;
        timing->headers = &shared->headers;
        timing->arrived = shared->arrived;
        test_hooks_.after_command(*timing);
      }
      impl_->running_command = false;
      run_queued_commands();
    });
    // The last of a large body's memory takes a while to go: not on the way
    // of the answer, nor of the next command.
    impl_->release_worker.post([gone = std::make_shared<MappedBody>(std::move(body))] {});
  });
}

void Application::serve_bridge_call(PageCall call) {
  const auto allowed = [&](std::string_view permission) {
    for (const std::string& p : context_.main_capability.allowed) {
      if (p == permission) return true;
    }
    return false;
  };
  const std::string permission = call.name == "zoom"              ? "webview:set_webview_zoom"
                                 : call.name == "clipboard-image" ? "clipboard:read_image"
                                                                  : "";
  if (permission.empty()) {
    call.answer(Reply::error("not found"));
    return;
  }
  Responder respond = std::move(call.answer);
  if (!from_own_page(call) || !allowed(permission)) {
    respond(Reply::error(command_not_allowed(permission)));
    return;
  }
  if (call.name == "zoom") {
    const std::span<const std::uint8_t> body = call.body.bytes();
    const nlohmann::json value = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    const nlohmann::json* factor = value.is_object() && value.contains("factor") ? &value["factor"] : nullptr;
    if (!factor || !factor->is_number() || !std::isfinite(factor->get<double>()) || factor->get<double>() <= 0) {
      respond(Reply::error("the zoom factor must be a positive number"));
      return;
    }
    webkit_web_view_set_zoom_level(web_view_, factor->get<double>());
    respond(Reply::result(nullptr));
    if (test_hooks_.after_bridge_call) test_hooks_.after_bridge_call();
    return;
  }
  auto* clipboard = plugin<ClipboardPlugin>();
  if (!clipboard) {
    respond(Reply::result(nullptr));
    return;
  }
  clipboard->read_image([respond = std::move(respond)](std::optional<ClipboardImage> image) mutable {
    if (!image || image->width == 0 || image->height == 0) {
      respond(Reply::result(nullptr));
      return;
    }
    nlohmann::json answer{{"width", image->width}, {"height", image->height}, {"rgba", image->rgba}};
    respond(Reply::result(answer));
  });
}

}  // namespace cbn::desktop
