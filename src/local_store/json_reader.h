#pragma once
// A strict JSON reader for the store's files. It reads straight into our
// records and reports failures with the messages and the line and column of
// the reader the files were first written against, so that the texts users
// see for a damaged file stay the same.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"

namespace cbn::local_store::json {

// A reader failure, its text complete with " at line L column C".
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FieldSpec {
  std::string_view name;
  bool required = true;  // in the object form
};

struct RecordShape {
  std::string_view expecting;  // "struct LocalStoreMeta"
  std::span<const FieldSpec> fields;
  std::size_t array_required = 0;    // leading elements the array form needs
  std::string_view array_expecting;  // "struct LocalStoreMeta with 2 elements"
};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Reads one record (object or array form); read_field(i) reads field i's
  // value. Answers which fields were present.
  std::vector<bool> read_record(const RecordShape& shape, const std::function<void(std::size_t)>& read_field);
  // Reads an array, calling read_element for each element.
  void read_sequence(const std::function<void()>& read_element);

  std::string read_string();
  std::optional<std::string> read_optional_string();
  std::uint32_t read_u32();

  // Only whitespace may follow the value.
  void finish();

 private:
  struct Number {
    enum Kind { U64, I64, F64 } kind;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
  };
  struct Pending {  // a message whose place is fixed where the record ends
    std::string message;
  };

  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  int skip_whitespace();
  void eat() { ++pos_; }
  std::string position_text(std::size_t index) const;
  [[noreturn]] void fail_here(std::string_view message) const;
  [[noreturn]] void fail_peek(std::string_view message) const;
  [[noreturn]] void fail_invalid_type(std::string_view expected);

  std::string parse_string_body(bool validate_utf8);
  void parse_escape(std::string& out);
  std::uint16_t decode_hex_escape();
  void parse_ident(std::string_view rest);
  Number parse_number(bool positive);
  void ignore_value();
  void enter();
  void leave() { --depth_; }

  void read_object_form(const RecordShape& shape, std::vector<bool>& seen,
                        const std::function<void(std::size_t)>& read_field);
  void read_array_form(const RecordShape& shape, std::vector<bool>& seen,
                       const std::function<void(std::size_t)>& read_field);

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

// Whole-text helpers: `Read` fills a record from the reader.
template <class T, class Read>
T parse_text(std::string_view text, Read read) {
  Reader reader(text);
  T value = read(reader);
  reader.finish();
  return value;
}

using cbn::is_valid_utf8;
using cbn::utf8_lossy;

}  // namespace cbn::local_store::json
