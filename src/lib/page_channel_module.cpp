// The web process's half of the page channel (page_channel.h), a module the
// engine loads into its web process. The app's page gets the channel
// function in its main frame; a call becomes one message to the web view,
// its body in a sealed memory file, and the answer's memory file is copied
// into a new Uint8Array for the page (the engine refuses array buffers over
// memory it did not allocate itself).
#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lib/g_ref.h"
#include "lib/page_channel.h"
#include "lib/shared_body.h"

namespace cbn::desktop {
namespace {

WebKitWebExtension* g_module = nullptr;

// The page is looked up by its id at each call: the channel function may
// outlive it.
struct PageId {
  guint64 id;
};

void call_done(JSCValue* done, guint status, JSCValue* value) {
  GRef<JSCValue> result(jsc_value_function_call(done, G_TYPE_UINT, status, JSC_TYPE_VALUE, value, G_TYPE_NONE));
}

void fail(JSCValue* done, const std::string& text) {
  GRef<JSCValue> message(jsc_value_new_string(jsc_value_get_context(done), text.c_str()));
  call_done(done, 0, message.get());
}

void on_answer(GObject* page, GAsyncResult* result, gpointer data) {
  GRef<JSCValue> done(static_cast<JSCValue*>(data));
  GError* error = nullptr;
  GRef<WebKitUserMessage> reply(webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &error));
  if (!reply.get()) {
    fail(done.get(), std::string("The desktop host did not answer: ") + (error ? error->message : "no reply"));
    if (error) g_error_free(error);
    return;
  }
  GVariant* parameters = webkit_user_message_get_parameters(reply.get());
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply.get());
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(page_channel::kAnswerParameters)) || !fds ||
      g_unix_fd_list_get_length(fds) < 1) {
    fail(done.get(), "The desktop host answered in an unknown form");
    return;
  }
  guint status = 0;
  g_variant_get(parameters, page_channel::kAnswerParameters, &status);
  UniqueFd fd(g_unix_fd_list_get(fds, 0, nullptr));
  std::string problem;
  std::size_t size = 0;
  if (!fd || !body_size(fd.get(), size, problem)) {
    fail(done.get(), "The desktop host's answer could not be read: " + problem);
    return;
  }
  GRef<JSCValue> bytes(jsc_value_new_typed_array(jsc_value_get_context(done.get()), JSC_TYPED_ARRAY_UINT8, size));
  gsize length = 0;
  auto* into = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(bytes.get(), &length));
  if (size > 0 && (!into || length != size || !read_body(fd.get(), {into, size}, problem))) {
    fail(done.get(), "The desktop host's answer could not be read: " + problem);
    return;
  }
  call_done(done.get(), status, bytes.get());
}

std::string text_of(JSCValue* value) {
  gchar* text = jsc_value_to_string(value);
  // Names and headers travel as GVariant strings, which must be UTF-8.
  gchar* valid = g_utf8_make_valid(text ? text : "", -1);
  std::string out = valid;
  g_free(valid);
  g_free(text);
  return out;
}

void throw_type_error(JSCValue* any, const char* text) {
  jsc_context_throw_with_name(jsc_value_get_context(any), "TypeError", text);
}

// The channel function; see page_channel.h.
void channel_call(JSCValue* route, JSCValue* name, JSCValue* headers, JSCValue* body, JSCValue* done,
                  gpointer data) {
  if (!jsc_value_is_function(done) || !jsc_value_is_string(route) || !jsc_value_is_string(name) ||
      !jsc_value_is_array(headers)) {
    throw_type_error(done, "page channel: (route, name, headers, body, done)");
    return;
  }
  GVariantBuilder pairs;
  g_variant_builder_init(&pairs, G_VARIANT_TYPE("a(ss)"));
  GRef<JSCValue> count(jsc_value_object_get_property(headers, "length"));
  const gint32 n = jsc_value_to_int32(count.get());
  for (gint32 i = 0; i + 1 < n; i += 2) {
    GRef<JSCValue> key(jsc_value_object_get_property_at_index(headers, static_cast<guint>(i)));
    GRef<JSCValue> value(jsc_value_object_get_property_at_index(headers, static_cast<guint>(i + 1)));
    g_variant_builder_add(&pairs, "(ss)", text_of(key.get()).c_str(), text_of(value.get()).c_str());
  }
  GVariant* parameters = g_variant_new("(ss@a(ss))", text_of(route).c_str(), text_of(name).c_str(),
                                       g_variant_builder_end(&pairs));
  g_variant_ref_sink(parameters);

  // The body last: its address holds only until the next call into the
  // engine, and the memory file takes a copy at once.
  const std::uint8_t* from = nullptr;
  gsize size = 0;
  if (jsc_value_is_typed_array(body)) {
    from = static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(body, nullptr));
    size = jsc_value_typed_array_get_size(body);
  } else if (jsc_value_is_array_buffer(body)) {
    from = static_cast<const std::uint8_t*>(jsc_value_array_buffer_get_data(body, &size));
  } else if (!jsc_value_is_undefined(body) && !jsc_value_is_null(body)) {
    g_variant_unref(parameters);
    throw_type_error(done, "page channel: the body must be bytes");
    return;
  }
  std::string problem;
  UniqueFd file = sealed_body({from, from ? size : 0}, problem);
  WebKitWebPage* page = webkit_web_extension_get_page(g_module, static_cast<PageId*>(data)->id);
  if (!file || !page) {
    g_variant_unref(parameters);
    fail(done, page ? "The call could not be sent: " + problem : "The page has closed");
    return;
  }
  int fd = file.release();
  GRef<GUnixFDList> fds(g_unix_fd_list_new_from_array(&fd, 1));
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(page_channel::kCallMessage, parameters, fds.get());
  g_variant_unref(parameters);
  webkit_web_page_send_message_to_view(page, message, nullptr, &on_answer, g_object_ref(done));
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  const char* uri = webkit_frame_get_uri(frame);
  if (!webkit_frame_is_main_frame(frame) || !uri || !g_str_has_prefix(uri, page_channel::kAppPrefix)) return;
  GRef<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
  GRef<JSCValue> function(jsc_value_new_function(
      context.get(), page_channel::kGlobal, G_CALLBACK(&channel_call), new PageId{webkit_web_page_get_id(page)},
      [](gpointer id) { delete static_cast<PageId*>(id); }, G_TYPE_NONE, 5, JSC_TYPE_VALUE, JSC_TYPE_VALUE,
      JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
  GRef<JSCValue> global(jsc_context_get_global_object(context.get()));
  // Configurable, so that the page bridge can take it away from the page.
  jsc_value_object_define_property_data(global.get(), page_channel::kGlobal, JSC_VALUE_PROPERTY_CONFIGURABLE,
                                        function.get());
}

}  // namespace
}  // namespace cbn::desktop

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* module) {
  cbn::desktop::g_module = module;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(&cbn::desktop::on_window_object_cleared), nullptr);
}
