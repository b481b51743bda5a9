#pragma once
// Answers to requests on the app's URL scheme, and what is read from them.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/command_request.h"

namespace cbn::desktop {

// Finishes the request with the body and our fixed headers (type, nosniff,
// caching, and the content policy when given).
void finish_request(WebKitURISchemeRequest* request, int status, std::string_view content_type, GBytes* body,
                    const std::string* content_policy, std::string_view cache_control = "no-store");
void finish_text(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string_view text,
                 const std::string* content_policy = nullptr);
// A command's answer: 200 with the JSON result, or 400 with the one error.
void finish_reply(WebKitURISchemeRequest* request, const Reply& reply);

// The first value of a request header, "" when absent.
std::string header_value(WebKitURISchemeRequest* request, const char* name);
Headers all_headers(WebKitURISchemeRequest* request);
std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request);
// A percent-escaped path segment as text.
std::string unescape(std::string_view text);

}  // namespace cbn::desktop
