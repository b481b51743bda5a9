// The web process's half of the page channel (page_channel.h), a module the
// engine loads into its web process. The app's page gets the channel
// function in its main frame; a call becomes one message to the web view,
// its body in a sealed memory file, and the answer comes back in another.
// Byte arrays in a call's JSON are written here as byte lists, and a
// byte-list answer is read here into its bytes, each in one pass between the
// page's bytes and the memory file: through JSON text built in the page's
// own memory, a 20 MiB vault took one more pass and two fresh 75 MB buffers
// each way. (The engine refuses array buffers over memory it did not
// allocate itself, so an answer is always copied once into the page's.)
#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "lib/byte_list.h"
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

// A call waiting for its answer.
struct Pending {
  GRef<JSCValue> done;
  bool byte_list = false;  // read a byte-list answer into its bytes
};

void call_done(JSCValue* done, guint status, JSCValue* value, bool byte_list = false) {
  GRef<JSCValue> result(jsc_value_function_call(done, G_TYPE_UINT, status, JSC_TYPE_VALUE, value, G_TYPE_BOOLEAN,
                                                byte_list, G_TYPE_NONE));
}

void fail(JSCValue* done, const std::string& text) {
  GRef<JSCValue> message(jsc_value_new_string(jsc_value_get_context(done), text.c_str()));
  call_done(done, 0, message.get());
}

GRef<JSCValue> new_bytes(JSCValue* any, std::size_t size, std::uint8_t*& data) {
  GRef<JSCValue> bytes(jsc_value_new_typed_array(jsc_value_get_context(any), JSC_TYPED_ARRAY_UINT8, size));
  gsize length = 0;
  data = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(bytes.get(), &length));
  if (length != size) data = nullptr;
  return bytes;
}

// The bytes of a byte-list answer as the host writes it, read straight into
// a Uint8Array of the right length; nothing for any other text.
GRef<JSCValue> byte_list_answer(JSCValue* any, std::span<const std::uint8_t> text) {
  ByteListPlan plan;
  if (!plan_byte_list(text, plan)) return {};
  std::uint8_t* data = nullptr;
  GRef<JSCValue> bytes = new_bytes(any, plan.total, data);
  if (plan.total > 0 && (!data || !read_planned_byte_list(plan, data))) return {};
  return bytes;
}

void on_answer(GObject* page, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  JSCValue* done = pending->done.get();
  GError* error = nullptr;
  GRef<WebKitUserMessage> reply(webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &error));
  if (!reply.get()) {
    fail(done, std::string("The desktop host did not answer: ") + (error ? error->message : "no reply"));
    if (error) g_error_free(error);
    return;
  }
  GVariant* parameters = webkit_user_message_get_parameters(reply.get());
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply.get());
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(page_channel::kAnswerParameters)) || !fds ||
      g_unix_fd_list_get_length(fds) < 1) {
    fail(done, "The desktop host answered in an unknown form");
    return;
  }
  guint status = 0;
  g_variant_get(parameters, page_channel::kAnswerParameters, &status);
  UniqueFd fd(g_unix_fd_list_get(fds, 0, nullptr));
  std::string problem;
  MappedBody answer;
  if (!fd || !MappedBody::map(fd.get(), answer, problem)) {
    fail(done, "The desktop host's answer could not be read: " + problem);
    return;
  }
  if (pending->byte_list && status == 200) {
    if (GRef<JSCValue> bytes = byte_list_answer(done, answer.bytes()); bytes.get()) {
      call_done(done, status, bytes.get(), true);
      return;
    }
  }
  std::uint8_t* into = nullptr;
  GRef<JSCValue> text = new_bytes(done, answer.bytes().size(), into);
  if (!answer.bytes().empty()) {
    if (!into) {
      fail(done, "The desktop host's answer does not fit in memory");
      return;
    }
    std::memcpy(into, answer.bytes().data(), answer.bytes().size());
  }
  call_done(done, status, text.get());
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

// The bytes of a Uint8Array or an ArrayBuffer. Their address holds only
// until the next call into the engine: use them at once.
bool bytes_of(JSCValue* value, std::span<const std::uint8_t>& bytes) {
  gsize size = 0;
  const void* from = nullptr;
  if (jsc_value_is_typed_array(value) && jsc_value_typed_array_get_type(value) == JSC_TYPED_ARRAY_UINT8) {
    from = jsc_value_typed_array_get_data(value, nullptr);
    size = jsc_value_typed_array_get_size(value);
  } else if (jsc_value_is_array_buffer(value)) {
    from = jsc_value_array_buffer_get_data(value, &size);
  } else {
    return false;
  }
  bytes = {static_cast<const std::uint8_t*>(from), from ? size : 0};
  return true;
}

// JSON text in pieces: strings as they are, Uint8Arrays as byte lists.
bool write_parts(JSCValue* parts, SealedBodyWriter& body) {
  GRef<JSCValue> count(jsc_value_object_get_property(parts, "length"));
  const gint32 n = jsc_value_to_int32(count.get());
  for (gint32 i = 0; i < n; ++i) {
    GRef<JSCValue> part(jsc_value_object_get_property_at_index(parts, static_cast<guint>(i)));
    std::span<const std::uint8_t> bytes;
    if (jsc_value_is_string(part.get())) {
      gchar* text = jsc_value_to_string(part.get());
      body.append({reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)});
      g_free(text);
    } else if (jsc_value_is_typed_array(part.get()) && bytes_of(part.get(), bytes)) {
      append_byte_list(body, bytes);
    } else {
      return false;
    }
  }
  return true;
}

// The channel function; see page_channel.h.
void channel_call(JSCValue* route, JSCValue* name, JSCValue* headers, JSCValue* body, JSCValue* done,
                  JSCValue* byte_list, gpointer data) {
  if (!jsc_value_is_function(done) || !jsc_value_is_string(route) || !jsc_value_is_string(name) ||
      !jsc_value_is_array(headers)) {
    throw_type_error(done, "page channel: (route, name, headers, body, done, byteList)");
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
  GVariant* parameters = g_variant_ref_sink(
      g_variant_new("(ss@a(ss))", text_of(route).c_str(), text_of(name).c_str(), g_variant_builder_end(&pairs)));

  SealedBodyWriter file;
  std::span<const std::uint8_t> raw;
  bool written = true;
  if (jsc_value_is_array(body)) {
    written = write_parts(body, file);
  } else if (bytes_of(body, raw)) {
    file.append(raw);
  } else {
    written = jsc_value_is_undefined(body) || jsc_value_is_null(body);
  }
  if (!written) {
    g_variant_unref(parameters);
    throw_type_error(done, "page channel: the body must be bytes, or JSON text and byte arrays");
    return;
  }
  UniqueFd sealed = file.seal();
  WebKitWebPage* page = webkit_web_extension_get_page(g_module, static_cast<PageId*>(data)->id);
  if (!sealed || !page) {
    g_variant_unref(parameters);
    fail(done, page ? "The call could not be sent: " + file.error() : "The page has closed");
    return;
  }
  int fd = sealed.release();
  GRef<GUnixFDList> fds(g_unix_fd_list_new_from_array(&fd, 1));
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(page_channel::kCallMessage, parameters, fds.get());
  g_variant_unref(parameters);
  auto* pending = new Pending{GRef<JSCValue>::retain(done), jsc_value_to_boolean(byte_list) != FALSE};
  webkit_web_page_send_message_to_view(page, message, nullptr, &on_answer, pending);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  const char* uri = webkit_frame_get_uri(frame);
  if (!webkit_frame_is_main_frame(frame) || !uri || !g_str_has_prefix(uri, page_channel::kAppPrefix)) return;
  GRef<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
  GRef<JSCValue> function(jsc_value_new_function(
      context.get(), page_channel::kGlobal, G_CALLBACK(&channel_call), new PageId{webkit_web_page_get_id(page)},
      [](gpointer id) { delete static_cast<PageId*>(id); }, G_TYPE_NONE, 6, JSC_TYPE_VALUE, JSC_TYPE_VALUE,
      JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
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
