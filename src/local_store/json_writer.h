#pragma once
// The store's JSON writer: pretty (two-space indent, ": " after keys, no
// final newline) or compact, keys in the order they are written, strings
// escaped as JSON requires and no further.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cbn::local_store::json {

class Writer {
 public:
  explicit Writer(bool pretty) : pretty_(pretty) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);
  void string(std::string_view value);
  void optional_string(const std::optional<std::string>& value);
  void null();
  void uint(std::uint64_t value);
  void boolean(bool value);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void newline_indent();

  struct Level {
    bool empty = true;
  };
  bool pretty_;
  bool after_key_ = false;
  std::vector<Level> levels_;
  std::string out_;
};

void append_escaped(std::string& out, std::string_view value);
// The value as one JSON string literal.
std::string quote(std::string_view value);

}  // namespace cbn::local_store::json
