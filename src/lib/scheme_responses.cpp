#include "lib/scheme_responses.h"

#include <libsoup/soup.h>

#include "lib/g_ref.h"

namespace cbn::desktop {

namespace {

constexpr const char* reason_for(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Internal Server Error";
  }
}

}  // namespace

void finish_request(WebKitURISchemeRequest* request, int status, std::string_view content_type, GBytes* body,
                    const std::string* content_policy, std::string_view cache_control) {
  GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  GRef<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason_for(status));
  webkit_uri_scheme_response_set_content_type(response.get(), std::string(content_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // With headers of its own the response takes its type from them, not from
  // set_content_type alone.
  soup_message_headers_append(headers, "Content-Type", std::string(content_type).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", cache_control.data());
  if (content_policy) soup_message_headers_append(headers, "Content-Security-Policy", content_policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_text(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string_view text,
                 const std::string* content_policy) {
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  finish_request(request, status, content_type, bytes, content_policy);
  g_bytes_unref(bytes);
}

void finish_reply(WebKitURISchemeRequest* request, const Reply& reply) {
  finish_text(request, reply.ok ? 200 : 400, "application/json", reply.json);
}

std::string header_value(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return value ? value : "";
}

Headers all_headers(WebKitURISchemeRequest* request) {
  Headers out;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) return out;
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer data) {
        static_cast<Headers*>(data)->push_back({name, value});
      },
      &out);
  return out;
}

std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
  std::vector<std::uint8_t> body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);  // transfer full
  if (!stream) return body;
  GRef<GInputStream> owned(stream);
  guint8 chunk[64 * 1024];
  for (;;) {
    const gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) break;
    body.insert(body.end(), chunk, chunk + n);
  }
  return body;
}

std::string unescape(std::string_view text) {
  gchar* plain = g_uri_unescape_segment(text.data(), text.data() + text.size(), nullptr);
  std::string out = plain ? plain : "";
  g_free(plain);
  return out;
}

}  // namespace cbn::desktop
