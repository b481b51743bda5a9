/*
 * Reduces a web address to its bare origin and assembles the policy header text for the pages. The
 * two functions share no state and do not call each other: content_security_policy joins its
 * inputs as given, so origins must already be in the form web_origin_of returns. A space or
 * semicolon inside one would start a new source or directive.
 */
#include "lib/content_policy.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace cbn::desktop {

std::optional<std::string> web_origin_of(std::string_view address) {
  std::string text(address);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string_view rest = text;
  std::string scheme;
  if (rest.starts_with("https://")) {
    scheme = "https";
  } else if (rest.starts_with("http://")) {
    scheme = "http";
  } else {
    return std::nullopt;
  }
  rest.remove_prefix(scheme.size() + 3);
  // With no path, query or fragment, end is npos and substr takes the whole rest.
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (authority.empty()) return std::nullopt;
  std::string_view host = authority;
  std::string_view port;
  if (authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
    // Skips the brackets themselves, which stay part of host and so reach the returned origin.
    if (!std::all_of(host.begin() + 1, host.end() - 1,
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; })) {
      return std::nullopt;
    }
  } else {
    // User info fails without a check of its own: in "user:pw@host" the text after the last colon
    // is no valid port, and in "user@host" the '@' is no host character.
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
        })) {
      return std::nullopt;
    }
  }
  if (!port.empty()) {
    // Five digits at most keep std::stoi from overflowing before the range check.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    const int number = std::stoi(std::string(port));
    if (number < 1 || number > 65535) return std::nullopt;
    if ((scheme == "http" && number == 80) || (scheme == "https" && number == 443)) port = {};
  }
  std::string origin = scheme + "://" + std::string(host);
  // The round trip through a number drops leading zeros, so "08787" and "8787" give the same
  // origin.
  if (!port.empty()) origin += ":" + std::to_string(std::stoi(std::string(port)));
  return origin;
}

std::string content_security_policy(std::span<const std::string> script_hashes,
                                    std::span<const std::string> service_origins) {
  std::vector<std::string> seen;
  // Each entry brings its own leading space, so an empty list adds nothing to the directives
  // below.
  std::string origins;
  for (const std::string& origin : service_origins) {
    // Skips repeats while keeping the order of first appearance.
    if (std::find(seen.begin(), seen.end(), origin) != seen.end()) continue;
    seen.push_back(origin);
    origins += " " + origin;
  }
  std::string scripts = "script-src 'self'";
  for (const std::string& hash : script_hashes) scripts += " " + hash;
  // WebAssembly (Argon2, ML-KEM) compiles under 'wasm-unsafe-eval' without
  // opening eval() to scripts.
  scripts += " 'wasm-unsafe-eval'";
  return "default-src 'self'; " + scripts +
         "; worker-src 'self' blob:"
         "; style-src 'self' 'unsafe-inline'"
         "; img-src 'self' data: blob:" +
         origins + "; media-src 'self' data: blob:" + origins +
         "; font-src 'self' data:"
         "; connect-src 'self' data: blob:" +
         origins +
         "; frame-src 'self' blob: data:"
         "; object-src 'none'; base-uri 'self'; form-action 'self'";
}

}  // namespace cbn::desktop
