/*
 * Reads a multipart form held in memory: form_boundary takes the boundary from the Content-Type,
 * and parse_form cuts the body at each delimiter built from it. For every part it reads the head
 * line by line, then copies the bytes up to the next delimiter. Both use the same parameter
 * reader, for the boundary and for the names in Content-Disposition. Broken input throws the one
 * error malformed makes, so no partial list of parts is returned.
 */
#include "http/multipart.h"

#include <algorithm>
#include <cctype>

#include "domain/errors.h"

namespace cbn::svc::http {

namespace {

// Bounds the header lines of a single part, not its data; a head of exactly 8192 bytes still
// passes.
constexpr std::size_t kMaxPartHead = 8 * 1024;

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

DomainError malformed() { return bad_request("The form is not well-formed", "invalid_form"); }

// The value of one parameter (name="x", filename="y") of a header value;
// quoted values may escape a character with a backslash.
std::optional<std::string> parameter(std::string_view header, std::string_view key) {
  // Steps from one ";" to the next, reading each value in full even when its key is not the wanted
  // one. That way the ";" in name="a;b"; filename=x is passed over as part of the quoted value and
  // does not start a new parameter.
  std::size_t i = header.find(';');
  while (i != std::string_view::npos && i < header.size()) {
    ++i;
    while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) ++i;
    const std::size_t eq = header.find('=', i);
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string k = lower(trim(header.substr(i, eq - i)));
    std::size_t j = eq + 1;
    std::string value;
    if (j < header.size() && header[j] == '"') {
      ++j;
      while (j < header.size() && header[j] != '"') {
        // Skipping the backslash takes the next character literally, so an escaped quote joins the
        // value and does not end it.
        if (header[j] == '\\' && j + 1 < header.size()) ++j;
        value += header[j++];
      }
      // An unclosed quote throws and is not treated as a missing parameter, so form_boundary can
      // throw too.
      if (j >= header.size()) throw malformed();
      ++j;
    } else {
      const std::size_t end = header.find(';', j);
      value = std::string(trim(header.substr(j, end == std::string_view::npos ? std::string_view::npos : end - j)));
      j = end == std::string_view::npos ? header.size() : end;
    }
    if (k == key) return value;
    i = header.find(';', j);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> form_boundary(std::string_view content_type) {
  // With no ";" the find gives npos and substr takes the whole text, so a bare type is compared as
  // well.
  if (lower(trim(content_type.substr(0, content_type.find(';')))) != "multipart/form-data") return std::nullopt;
  auto b = parameter(content_type, "boundary");
  // RFC 2046: 1 to 70 characters.
  if (!b || b->empty() || b->size() > 70) return std::nullopt;
  return b;
}

std::vector<FormPart> parse_form(std::string_view body, const std::string& boundary, std::size_t max_parts) {
  const std::string delimiter = "--" + boundary;
  // The line break before a delimiter belongs to the delimiter; searching for both together keeps
  // it out of the part's data.
  const std::string next = "\r\n" + delimiter;
  std::vector<FormPart> parts;
  // A preamble before the first delimiter is allowed and ignored.
  std::size_t at = body.rfind(delimiter, 0) == 0 ? 0 : body.find(next);
  if (at == std::string_view::npos) throw malformed();
  at += at == 0 ? delimiter.size() : next.size();
  for (;;) {
    if (body.substr(at, 2) == "--") return parts;  // the closing delimiter; an epilogue is ignored
    // Transport padding, then the line end.
    while (at < body.size() && (body[at] == ' ' || body[at] == '\t')) ++at;
    if (body.substr(at, 2) != "\r\n") throw malformed();
    at += 2;
    const std::size_t head_end = body.find("\r\n\r\n", at);
    if (head_end == std::string_view::npos || head_end - at > kMaxPartHead) throw malformed();
    FormPart part;
    bool disposition = false;
    std::string_view head = body.substr(at, head_end - at);
    while (!head.empty()) {
      const std::size_t eol = head.find("\r\n");
      const std::string_view line = head.substr(0, eol);
      // The head was cut before its blank line, so its last line has no line end and leaves
      // nothing to read.
      head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) throw malformed();
      const std::string field = lower(trim(line.substr(0, colon)));
      const std::string_view value = trim(line.substr(colon + 1));
      if (field == "content-disposition") {
        if (lower(trim(value.substr(0, value.find(';')))) != "form-data") throw malformed();
        auto name = parameter(value, "name");
        if (!name) throw malformed();
        part.name = *name;
        // An empty filename still counts as set, which keeps a file field apart from a plain one.
        part.filename = parameter(value, "filename");
        disposition = true;
      } else if (field == "content-type") {
        part.content_type = std::string(value);
      }
    }
    if (!disposition) throw malformed();
    const std::size_t data_start = head_end + 4;
    const std::size_t data_end = body.find(next, data_start);
    // Data must run up to another delimiter, so a body cut off in the middle of a part is refused.
    if (data_end == std::string_view::npos) throw malformed();
    part.data = std::string(body.substr(data_start, data_end - data_start));
    parts.push_back(std::move(part));
    // Checked after the part is added: with max_parts 2, the second part passes and the third
    // throws.
    if (parts.size() > max_parts) throw bad_request("The form has too many parts", "invalid_form");
    // Now just behind the delimiter, where the top of the loop tells the closing "--" from the
    // start of another part.
    at = data_end + next.size();
  }
}

}  // namespace cbn::svc::http
