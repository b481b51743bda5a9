/*
 * Builds the browser's reply from the inside out: the message is escaped, set into a fixed page,
 * and the page is wrapped in status line and headers. Nothing is sent here; the finished string
 * goes back to the caller.
 */
#include "sso/callback_page.h"

namespace cbn::sso {

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so inserted ampersands are not escaped again: "<" gives "&lt;", not
  // "&amp;lt;".
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string callback_page(std::string_view message) {
  // The messages are fixed texts today; escaping keeps the page safe should
  // one ever carry something the browser sent.
  std::string page =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Cobaltnest</title>"
      "<style>body{font-family:system-ui,sans-serif;background:#0f172a;color:#e2e8f0;display:flex;"
      "align-items:center;justify-content:center;height:100vh;margin:0}p{max-width:32rem;"
      "text-align:center;line-height:1.5}</style></head><body><p>";
  page += html_escape(message);
  page += "</p></body></html>";
  return page;
}

std::string callback_reply(std::string_view status, std::string_view message) {
  // The body comes first because its size in bytes must stand in the headers before it.
  const std::string body = callback_page(message);
  std::string reply = "HTTP/1.1 ";
  reply += status;
  reply += "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
  reply += std::to_string(body.size());
  reply += "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  reply += body;
  return reply;
}

}  // namespace cbn::sso
