// The small HTML page, and the complete HTTP reply around it, that the
// browser gets back from the loopback listener.
#pragma once

#include <string>
#include <string_view>

namespace cbn::sso {

// "&", "<", ">", '"' and "'" as character references.
std::string html_escape(std::string_view text);

// One line of HTML with `message` (escaped) as its only paragraph.
std::string callback_page(std::string_view message);

// "HTTP/1.1 {status}" with the page as body, Content-Length, no caching and
// Connection: close.
std::string callback_reply(std::string_view status, std::string_view message);

}  // namespace cbn::sso
