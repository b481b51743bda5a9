// The page's calls through the bridge: who may call, the command queue, and
// the bridge's own calls (zoom, clipboard picture).
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "lib/application_impl.h"
#include "lib/command_errors.h"
#include "lib/command_payload.h"
#include "lib/command_table.h"
#include "lib/g_ref.h"
#include "lib/navigation_policy.h"
#include "lib/page_bridge.h"
#include "lib/plugins.h"
#include "lib/scheme_responses.h"

namespace cbn::desktop {

bool Application::from_own_page(WebKitURISchemeRequest* request) const {
  if (webkit_uri_scheme_request_get_web_view(request) != web_view_) return false;
  const char* page = webkit_web_view_get_uri(web_view_);
  if (!page || !is_own_address(page)) return false;
  // Any frame can send a request here; only the app's own origin may call.
  // WebKit sends no Origin on same-origin requests and always one on
  // cross-origin ones, so another frame shows itself here; the token proves
  // the call came through the bridge injected into the app's own page.
  const std::string origin = header_value(request, "Origin");
  if (!origin.empty() && origin != kOrigin) return false;
  const std::string token = header_value(request, kBridgeTokenHeader.data());
  return !bridge_token_.empty() && token == bridge_token_;
}

void Application::serve_command(WebKitURISchemeRequest* request, std::string_view escaped_name) {
  const std::string name = unescape(escaped_name);
  if (std::string(webkit_uri_scheme_request_get_http_method(request)) != "POST") {
    finish_text(request, 405, "text/plain", "method not allowed");
    return;
  }
  if (!from_own_page(request)) {
    finish_reply(request, Reply::error(command_not_allowed(name)));
    return;
  }
  PendingCall call{name,
                   header_value(request, "Content-Type") == "application/octet-stream",
                   read_body(request),
                   all_headers(request),
                   {}};
  GRef<WebKitURISchemeRequest> held = GRef<WebKitURISchemeRequest>::retain(request);
  call.respond = [held = std::move(held), answered = false](Reply reply) mutable {
    if (std::exchange(answered, true)) return;
    finish_reply(held.get(), reply);
  };
  impl_->queue.push_back(std::move(call));
  run_queued_commands();
}

namespace {

// The call's arguments: raw bytes as sent, anything else as JSON.
std::optional<Payload> read_payload(PendingCall& call) {
  if (call.raw_body) return Payload(std::move(call.body));
  std::optional<nlohmann::json> value = parse_command_arguments(call.body);
  call.body = {};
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
    std::optional<Payload> payload = read_payload(call);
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
    auto reply = std::make_shared<Reply>(Reply::error(kNotJson));
    if (std::optional<Payload> payload = read_payload(*shared)) {
      CommandRequest request{shared->name, std::move(*payload), std::move(shared->headers), [reply](Reply answer) {
                               *reply = std::move(answer);
                             }};
      if (test_hooks_.before_command) test_hooks_.before_command(request);
      if (!handler_ || !handler_(request, *this)) *reply = Reply::error(command_not_found(shared->name));
    }
    impl_->main_thread.post([this, shared, reply] {
      shared->respond(std::move(*reply));
      impl_->running_command = false;
      run_queued_commands();
    });
  });
}

void Application::serve_bridge_call(WebKitURISchemeRequest* request, std::string_view call) {
  const auto allowed = [&](std::string_view permission) {
    for (const std::string& p : context_.main_capability.allowed) {
      if (p == permission) return true;
    }
    return false;
  };
  if (std::string(webkit_uri_scheme_request_get_http_method(request)) != "POST") {
    finish_text(request, 405, "text/plain", "method not allowed");
    return;
  }
  const std::string permission = call == "zoom"              ? "webview:set_webview_zoom"
                                 : call == "clipboard-image" ? "clipboard:read_image"
                                                             : "";
  if (permission.empty()) {
    finish_text(request, 404, "text/plain", "not found");
    return;
  }
  if (!from_own_page(request) || !allowed(permission)) {
    finish_reply(request, Reply::error(command_not_allowed(permission)));
    return;
  }
  if (call == "zoom") {
    const std::vector<std::uint8_t> body = read_body(request);
    const nlohmann::json value = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    const nlohmann::json* factor = value.is_object() && value.contains("factor") ? &value["factor"] : nullptr;
    if (!factor || !factor->is_number() || !std::isfinite(factor->get<double>()) || factor->get<double>() <= 0) {
      finish_reply(request, Reply::error("the zoom factor must be a positive number"));
      return;
    }
    webkit_web_view_set_zoom_level(web_view_, factor->get<double>());
    finish_reply(request, Reply::result(nullptr));
    if (test_hooks_.after_bridge_call) test_hooks_.after_bridge_call();
    return;
  }
  auto* clipboard = plugin<ClipboardPlugin>();
  if (!clipboard) {
    finish_reply(request, Reply::result(nullptr));
    return;
  }
  GRef<WebKitURISchemeRequest> held = GRef<WebKitURISchemeRequest>::retain(request);
  clipboard->read_image([held = std::move(held)](std::optional<ClipboardImage> image) {
    if (!image || image->width == 0 || image->height == 0) {
      finish_reply(held.get(), Reply::result(nullptr));
      return;
    }
    nlohmann::json answer{{"width", image->width}, {"height", image->height}, {"rgba", image->rgba}};
    finish_reply(held.get(), Reply::result(answer));
  });
}

}  // namespace cbn::desktop
