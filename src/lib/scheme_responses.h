#pragma once
// Answers to requests on the app's URL scheme.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace cbn::desktop {

// Finishes the request with the body and our fixed headers (type, nosniff,
// caching, and the content policy when given).
void finish_request(WebKitURISchemeRequest* request, int status, std::string_view content_type, GBytes* body,
                    const std::string* content_policy, std::string_view cache_control = "no-store");
void finish_text(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string_view text,
                 const std::string* content_policy = nullptr);

}  // namespace cbn::desktop
