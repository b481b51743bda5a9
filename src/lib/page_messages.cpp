// The host's half of the page channel (page_channel.h): each message from the
// page becomes one page call, and its answer goes back as the message's reply
// with the body in a sealed memory file.
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "lib/application_impl.h"
#include "lib/g_ref.h"
#include "lib/page_channel.h"

namespace cbn::desktop {
namespace {

// Answers the message once, 200 with the result or 400 with the error;
// later answers are dropped.
Responder answer_for(WebKitUserMessage* message) {
  auto held = std::make_shared<GRef<WebKitUserMessage>>(GRef<WebKitUserMessage>::retain(message));
  return [held](Reply reply) {
    if (!held->get()) return;
    GRef<WebKitUserMessage> call = std::move(*held);
    std::string problem;
    UniqueFd file =
        reply.sealed
            ? UniqueFd(::dup(reply.sealed->get()))
            : sealed_body(std::span(reinterpret_cast<const std::uint8_t*>(reply.json.data()), reply.json.size()),
                          problem);
    GRef<GUnixFDList> fds(g_unix_fd_list_new());
    if (file) {
      int fd = file.release();
      fds = GRef<GUnixFDList>(g_unix_fd_list_new_from_array(&fd, 1));
    } else {
      // The web process reads a reply without a body as a failed call.
      std::cerr << "warning: a page call's answer could not be sent: " << (problem.empty() ? "dup" : problem)
                << std::endl;
    }
    const guint status = reply.ok ? 200 : 400;
    webkit_user_message_send_reply(call.get(), webkit_user_message_new_with_fd_list(
                                                   page_channel::kAnswerMessage,
                                                   g_variant_new(page_channel::kAnswerParameters, status), fds.get()));
  };
}

}  // namespace

gboolean Application::on_page_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  if (g_strcmp0(webkit_user_message_get_name(message), page_channel::kCallMessage) != 0) return FALSE;
  PageCall call;
  call.answer = answer_for(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(page_channel::kCallParameters)) || !fds ||
      g_unix_fd_list_get_length(fds) < 1) {
    call.answer(Reply::error("the page call is not in the channel's form"));
    return TRUE;
  }
  const gchar* route = nullptr;
  const gchar* name = nullptr;
  GVariantIter* headers = nullptr;
  g_variant_get(parameters, "(&s&sa(ss))", &route, &name, &headers);
  call.route = route;
  call.name = name;
  const gchar* key = nullptr;
  const gchar* value = nullptr;
  while (g_variant_iter_next(headers, "(&s&s)", &key, &value)) call.headers.push_back({key, value});
  g_variant_iter_free(headers);

  // Taken from the message, so that the last of the body's memory goes with
  // the mapping (on the store's thread, once the answer is on its way), not
  // with the message on the main loop.
  gint count = 0;
  gint* taken = g_unix_fd_list_steal_fds(fds, &count);
  std::vector<UniqueFd> owned;
  for (gint i = 0; i < count; ++i) owned.emplace_back(taken[i]);
  g_free(taken);
  std::string problem;
  if (owned.empty() || !MappedBody::map(owned.front().get(), call.body, problem)) {
    call.answer(Reply::error("the call's body could not be read: " + problem));
    return TRUE;
  }
  call.arrived = wall_clock_ms();
  static_cast<Application*>(self)->serve_page_call(std::move(call));
  return TRUE;
}

}  // namespace cbn::desktop
