/*
 * Turns a raw request target into a decoded path and parameters, and records a handler's answer as
 * headers plus one of three body kinds. Header lookups of requests and answers share nth_value,
 * which works because HeaderNameLess places names that differ only in case side by side in the
 * map. The content setters build on set_header, which adds and does not replace, so they erase the
 * old Content-Type first.
 */
#include "http/message.h"

#include <algorithm>
#include <cctype>

#include "common/percent.h"

namespace cbn::svc::http {

namespace {

// std::tolower is undefined for negative values, which a plain char above 127 can be, hence the
// cast.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Counts index down over the equal names: with two values, index 1 skips the first and returns the
// second, while index 2 runs out and gives "".
std::string nth_value(const Headers& headers, std::string_view name, std::size_t index) {
  auto [it, end] = headers.equal_range(name);
  for (; it != end; ++it, --index) {
    if (index == 0) return it->second;
  }
  return {};
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return lower(x) < lower(y); });
}

std::string Req::header(std::string_view name, std::size_t index) const { return nth_value(headers, name, index); }

std::string Req::param(std::string_view key) const {
  const auto it = params.find(key);
  return it == params.end() ? std::string() : it->second;
}

void parse_target(Req& req) {
  const std::string_view target = req.target;
  const std::size_t query = target.find('?');
  // The split comes before decoding, so an encoded "?" (%3F) stays part of the path.
  req.path = percent_decode(target.substr(0, query), false);
  req.params.clear();
  if (query == std::string_view::npos) return;
  std::string_view rest = target.substr(query + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // The value is everything after the first "=", another "=" included.
    const std::size_t eq = pair.find('=');
    const std::string_view key = pair.substr(0, eq);
    if (key.empty()) continue;
    // Keys and values are decoded only after the split, so %26 or %3D inside a value cannot cut
    // it. "a=1&&b=x=y&c" gives a "1", b "x=y" and c "".
    req.params.emplace(percent_decode(key, true),
                       eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1), true));
  }
}

std::string Res::header(std::string_view name) const { return nth_value(headers, name, 0); }

void Res::set_header(std::string_view name, std::string_view value) {
  if (has_line_break(name) || has_line_break(value)) return;
  headers.emplace(std::string(name), std::string(value));
}

void Res::set_content(std::string content, std::string_view content_type) {
  body = std::move(content);
  headers.erase("Content-Type");
  set_header("Content-Type", content_type);
}

void Res::set_shared_content(std::shared_ptr<const std::string> content, std::string_view content_type) {
  shared_body = std::move(content);
  headers.erase("Content-Type");
  set_header("Content-Type", content_type);
}

void Res::set_provider(std::uint64_t length, std::string_view content_type, ContentProvider read) {
  headers.erase("Content-Type");
  set_header("Content-Type", content_type);
  provided_length = length;
  // An empty body needs no reads.
  if (length > 0) provider = std::move(read);
}

// Must follow the order in which a body kind takes precedence: provider, then shared body, then
// the string.
std::uint64_t Res::content_length() const {
  if (provider) return provided_length;
  if (shared_body) return shared_body->size();
  return body.size();
}

}  // namespace cbn::svc::http
