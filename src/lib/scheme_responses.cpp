/*
 * Turns a status, a type and a body into a finished WebKit response with its headers. finish_text
 * wraps its text in bytes and passes them to finish_request, which does the rest.
 */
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
    // A status not listed keeps its number but gets this phrase, so a new one needs its own case.
    default: return "Internal Server Error";
  }
}

}  // namespace

void finish_request(WebKitURISchemeRequest* request, int status, std::string_view content_type, GBytes* body,
                    const std::string* content_policy, std::string_view cache_control) {
  // The stream holds its own reference to the body, so the caller may drop its reference once this
  // returns.
  GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  GRef<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason_for(status));
  // A string_view need not end in a null byte, so a std::string is made for the C call.
  webkit_uri_scheme_response_set_content_type(response.get(), std::string(content_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // With headers of its own the response takes its type from them, not from
  // set_content_type alone.
  soup_message_headers_append(headers, "Content-Type", std::string(content_type).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", cache_control.data());
  // A null policy leaves the header out altogether.
  if (content_policy) soup_message_headers_append(headers, "Content-Security-Policy", content_policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_text(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string_view text,
                 const std::string* content_policy) {
  // Copies the text, so the caller's buffer need not outlive the call even if WebKit reads the
  // stream later.
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  finish_request(request, status, content_type, bytes, content_policy);
  g_bytes_unref(bytes);
}

}  // namespace cbn::desktop
