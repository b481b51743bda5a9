/*
 * Builds the text by appending to out_, with the open brackets kept in levels_ to tell when a
 * comma and an indent are due. Array elements get their separator from before_value; in objects
 * key writes it and sets after_key_, so that the value adds none. Callers must pair each begin
 * with its end and write a key before each object value, as nothing here checks the order.
 */
#include "local_store/json_writer.h"

#include "common/hex.h"

namespace cbn::local_store::json {

void append_escaped(std::string& out, std::string_view value) {
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    // Plain bytes are left to be copied in one piece from run; 0x7f and UTF-8 bytes pass
    // unchanged.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(value.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default: out += "\\u00"; out += cbn::hex_encode(std::span<const std::uint8_t>(&c, 1));
    }
  }
  out.append(value.substr(run));
  out.push_back('"');
}

std::string quote(std::string_view value) {
  std::string out;
  append_escaped(out, value);
  return out;
}

void Writer::newline_indent() {
  out_.push_back('\n');
  out_.append(levels_.size() * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  // An array element.
  if (!levels_.back().empty) out_.push_back(',');
  levels_.back().empty = false;
  if (pretty_) newline_indent();
}

void Writer::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  levels_.push_back({});
}

void Writer::close(char bracket) {
  const bool empty = levels_.back().empty;
  // Popped before the indent is written so that the bracket lines up with its parent; an empty
  // pair stays together as {} or [].
  levels_.pop_back();
  if (pretty_ && !empty) newline_indent();
  out_.push_back(bracket);
}

void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }

void Writer::key(std::string_view name) {
  if (!levels_.back().empty) out_.push_back(',');
  levels_.back().empty = false;
  if (pretty_) newline_indent();
  append_escaped(out_, name);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void Writer::string(std::string_view value) {
  before_value();
  append_escaped(out_, value);
}

// An absent value becomes null, so a key already written still gets its value.
void Writer::optional_string(const std::optional<std::string>& value) {
  if (value)
    string(*value);
  else
    null();
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::uint(std::uint64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

}  // namespace cbn::local_store::json
