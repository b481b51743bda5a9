/*
 * Parses JSON by recursive descent in one forward pass over text_, with the cursor pos_ and the
 * nesting count depth_ shared by the methods. The public readers skip white space, choose a path
 * by the next byte, and leave strings and numbers to parse_string_body and parse_number. Records
 * and sequences call back into the caller, who must read exactly one value through the same reader
 * before returning. Failures are thrown with a position worked out from pos_, so how far a method
 * has read decides the reported column. Nothing is rewound after a throw, so a reader that failed
 * cannot be resumed.
 */
#include "local_store/json_reader.h"

#include "common/utf8.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace cbn::local_store::json {
namespace {

// Deepest nesting that enter accepts. ignore_value calls itself once per level, so this also
// bounds its use of the stack.
constexpr int kMaxDepth = 128;

bool is_ws(int c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Writes the shortest digits that read back as the same double, without an exponent, and adds ".0"
// to whole numbers, so 3 shows as 3.0. The largest double takes 309 digits and the smallest about
// 326 characters, so the buffer is long enough and res.ec is not tested.
std::string describe_float(double value) {
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string text(buf, res.ptr);
  if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
  return text;
}

// A string as a debugging view shows it: quoted, with quotes and control
// characters escaped.
std::string describe_string(std::string_view s) {
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  out += '"';
  return out;
}

std::string invalid_type(std::string_view unexpected, std::string_view expected) {
  return "invalid type: " + std::string(unexpected) + ", expected " + std::string(expected);
}

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Puts six bits into each continuation byte and the rest into the lead byte: 0x1F600 gives F0 9F
// 98 80. Surrogates are not refused here, so parse_escape has to keep them out.
void push_utf8(std::uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string Reader::position_text(std::size_t index) const {
  std::size_t line = 1, column = 0;
  for (std::size_t k = 0; k < index && k < text_.size(); ++k) {
    if (text_[k] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Fits failures noticed after the offending byte was eaten, so that the column includes it.
void Reader::fail_here(std::string_view message) const { throw ReadError(std::string(message) + position_text(pos_)); }

// Fits failures noticed while the offending byte is only peeked at: one is added to include it,
// capped at the text's length when the input has ended.
void Reader::fail_peek(std::string_view message) const {
  throw ReadError(std::string(message) + position_text(std::min(text_.size(), pos_ + 1)));
}

int Reader::skip_whitespace() {
  while (pos_ < text_.size() && is_ws(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  return peek();
}

// Must be paired with leave on success. It runs before the bracket is eaten, so that fail_peek
// points at the bracket; the 128th level passes and the 129th fails.
void Reader::enter() {
  if (++depth_ >= kMaxDepth + 1) fail_peek("recursion limit exceeded");
}

// The caller has eaten the first letter. Only the listed letters are compared, so the x in nullx
// is left for the next step to refuse.
void Reader::parse_ident(std::string_view rest) {
  for (const char expected : rest) {
    if (pos_ >= text_.size()) fail_here("EOF while parsing a value");
    const char got = text_[pos_++];
    if (got != expected) fail_here("expected ident");
  }
}

// All four digits are eaten before a bad one is reported, and with fewer than four bytes left the
// cursor jumps to the end, so the column never falls inside the escape.
std::uint16_t Reader::decode_hex_escape() {
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    fail_here("EOF while parsing a string");
  }
  int value = 0;
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    const int h = hex_value(static_cast<unsigned char>(text_[pos_ + static_cast<std::size_t>(k)]));
    if (h < 0) ok = false;
    value = value * 16 + (h < 0 ? 0 : h);
  }
  pos_ += 4;
  if (!ok) fail_here("invalid escape");
  return static_cast<std::uint16_t>(value);
}

void Reader::parse_escape(std::string& out) {
  if (pos_ >= text_.size()) fail_here("EOF while parsing a string");
  const char c = text_[pos_++];
  switch (c) {
    case '"': out.push_back('"'); return;
    case '\\': out.push_back('\\'); return;
    case '/': out.push_back('/'); return;
    case 'b': out.push_back('\b'); return;
    case 'f': out.push_back('\f'); return;
    case 'n': out.push_back('\n'); return;
    case 'r': out.push_back('\r'); return;
    case 't': out.push_back('\t'); return;
    case 'u': break;
    default: fail_here("invalid escape");
  }
  const std::uint16_t n1 = decode_hex_escape();
  if (n1 >= 0xDC00 && n1 <= 0xDFFF) fail_here("lone leading surrogate in hex escape");
  if (n1 < 0xD800 || n1 > 0xDBFF) {
    push_utf8(n1, out);
    return;
  }
  if (peek() != '\\') {
    if (peek() < 0) fail_here("EOF while parsing a string");
    eat();
    fail_here("unexpected end of hex escape");
  }
  eat();
  if (peek() != 'u') {
    if (peek() < 0) fail_here("EOF while parsing a string");
    eat();
    fail_here("unexpected end of hex escape");
  }
  eat();
  const std::uint16_t n2 = decode_hex_escape();
  if (n2 < 0xDC00 || n2 > 0xDFFF) fail_here("lone leading surrogate in hex escape");
  // Each half carries ten bits: D83D and DE00 leave 0x3D and 0x200, which join to 0xF600, and
  // adding 0x10000 gives 0x1F600.
  push_utf8(((static_cast<std::uint32_t>(n1) - 0xD800) << 10 | (static_cast<std::uint32_t>(n2) - 0xDC00)) + 0x10000,
            out);
}

// After the opening quote.
std::string Reader::parse_string_body(bool validate_utf8) {
  std::string out;
  // Start of the plain bytes not yet copied; they are appended in one piece when an escape or the
  // closing quote is met.
  std::size_t run = pos_;
  for (;;) {
    if (pos_ >= text_.size()) fail_here("EOF while parsing a string");
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      out.append(text_.substr(run, pos_ - run));
      ++pos_;
      // Checked on the whole decoded string, so the error points behind the closing quote and not
      // at the bad byte. ignore_value turns this off, so skipped strings may hold bytes that are
      // not UTF-8.
      if (validate_utf8 && !is_valid_utf8(out)) fail_here("invalid unicode code point");
      return out;
    }
    if (c == '\\') {
      out.append(text_.substr(run, pos_ - run));
      ++pos_;
      parse_escape(out);
      run = pos_;
      continue;
    }
    if (c < 0x20) {
      ++pos_;
      fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    }
    ++pos_;
  }
}

// After a leading '-' when negative.
Reader::Number Reader::parse_number(bool positive) {
  // Takes the sign back into the slice that from_chars will read; significand holds the digits
  // without it.
  const std::size_t start = positive ? pos_ : pos_ - 1;
  if (pos_ >= text_.size()) fail_here("EOF while parsing a value");
  const char first = text_[pos_++];
  bool overflow = false;
  std::uint64_t significand = 0;
  if (first == '0') {
    const int next = peek();
    // A leading zero must stand alone: 0 and 0.5 pass, 01 fails.
    if (next >= '0' && next <= '9') fail_peek("invalid number");
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    for (int c = peek(); c >= '0' && c <= '9'; c = peek()) {
      const auto digit = static_cast<std::uint64_t>(c - '0');
      // Tests for overflow before multiplying. With 1844674407370955161 so far, a 5 still fits
      // into 64 bits and a 6 does not; from then on digits are only eaten and the number is read
      // as a double.
      if (!overflow && significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
      if (!overflow) significand = significand * 10 + digit;
      eat();
    }
  } else {
    fail_here("invalid number");
  }
  bool is_float = overflow;
  if (peek() == '.') {
    is_float = true;
    eat();
    bool digit = false;
    for (int c = peek(); c >= '0' && c <= '9'; c = peek()) {
      digit = true;
      eat();
    }
    if (!digit) {
      if (peek() < 0) fail_peek("EOF while parsing a value");
      fail_peek("invalid number");
    }
  }
  if (peek() == 'e' || peek() == 'E') {
    is_float = true;
    eat();
    if (peek() == '+' || peek() == '-') eat();
    if (pos_ >= text_.size()) fail_here("EOF while parsing a value");
    const char d = text_[pos_++];
    if (d < '0' || d > '9') fail_here("invalid number");
    for (int c = peek(); c >= '0' && c <= '9'; c = peek()) eat();
  }
  Number n{};
  if (is_float) {
    // The text is parsed anew because significand lacks the fraction and exponent and may have
    // stopped at an overflow.
    const std::string digits(text_.substr(start, pos_ - start));
    double value = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (res.ec == std::errc::result_out_of_range && std::abs(value) > 1) fail_here("number out of range");
    if (!std::isfinite(value)) fail_here("number out of range");
    n.kind = Number::F64;
    n.f = value;
    return n;
  }
  if (positive) {
    n.kind = Number::U64;
    n.u = significand;
    return n;
  }
  // Unsigned negation wraps without undefined behaviour. 9223372036854775808 becomes the lowest
  // int64, while 9223372036854775809 wraps to a positive value and 0 stays 0; these two take the
  // double branch, which keeps -0 as -0.0.
  const auto neg = static_cast<std::int64_t>(0 - significand);
  if (neg >= 0) {
    n.kind = Number::F64;
    n.f = -static_cast<double>(significand);
  } else {
    n.kind = Number::I64;
    n.i = neg;
  }
  return n;
}

// Expects white space to be skipped already. Scalars are read so that the message can show them,
// which puts the position behind them and lets a malformed one fail with its own error first.
// Arrays and objects are named without being entered.
void Reader::fail_invalid_type(std::string_view expected) {
  const int c = peek();
  std::string unexpected;
  switch (c) {
    case 'n':
      eat();
      parse_ident("ull");
      unexpected = "unit value";
      break;
    case 't':
      eat();
      parse_ident("rue");
      unexpected = "boolean `true`";
      break;
    case 'f':
      eat();
      parse_ident("alse");
      unexpected = "boolean `false`";
      break;
    case '"':
      eat();
      unexpected = "string " + describe_string(parse_string_body(true));
      break;
    case '[': unexpected = "sequence"; break;
    case '{': unexpected = "map"; break;
    default:
      if (c == '-' || (c >= '0' && c <= '9')) {
        if (c == '-') eat();
        const Number n = parse_number(c != '-');
        if (n.kind == Number::U64)
          unexpected = "integer `" + std::to_string(n.u) + "`";
        else if (n.kind == Number::I64)
          unexpected = "integer `" + std::to_string(n.i) + "`";
        else
          unexpected = "floating point `" + describe_float(n.f) + "`";
        break;
      }
      fail_peek("expected value");
  }
  fail_here(invalid_type(unexpected, expected));
}

// Steps over one value of any kind but still holds it to the grammar and the depth limit, so an
// unknown field cannot hide broken JSON.
void Reader::ignore_value() {
  const int c = skip_whitespace();
  switch (c) {
    case -1: fail_peek("EOF while parsing a value");
    case 'n':
      eat();
      parse_ident("ull");
      return;
    case 't':
      eat();
      parse_ident("rue");
      return;
    case 'f':
      eat();
      parse_ident("alse");
      return;
    case '"':
      eat();
      parse_string_body(false);
      return;
    case '[': {
      enter();
      eat();
      bool first = true;
      for (;;) {
        int p = skip_whitespace();
        if (p == ']') {
          eat();
          break;
        }
        if (!first) {
          if (p != ',') p < 0 ? fail_peek("EOF while parsing a list") : fail_peek("expected `,` or `]`");
          eat();
          p = skip_whitespace();
          // Tested here because the top of the loop would take this bracket for a proper end and
          // accept [1,].
          if (p == ']') fail_peek("trailing comma");
        }
        first = false;
        ignore_value();
      }
      leave();
      return;
    }
    case '{': {
      enter();
      eat();
      bool first = true;
      for (;;) {
        int p = skip_whitespace();
        if (p == '}') {
          eat();
          break;
        }
        if (!first) {
          if (p != ',') p < 0 ? fail_peek("EOF while parsing an object") : fail_peek("expected `,` or `}`");
          eat();
          p = skip_whitespace();
        }
        first = false;
        if (p == '}') fail_peek("trailing comma");
        if (p < 0) fail_peek("EOF while parsing a value");
        if (p != '"') fail_peek("key must be a string");
        eat();
        parse_string_body(false);
        p = skip_whitespace();
        if (p != ':') p < 0 ? fail_peek("EOF while parsing an object") : fail_peek("expected `:`");
        eat();
        ignore_value();
      }
      leave();
      return;
    }
    default:
      if (c == '-' || (c >= '0' && c <= '9')) {
        if (c == '-') eat();
        parse_number(c != '-');
        return;
      }
      fail_peek("expected value");
  }
}

std::string Reader::read_string() {
  const int c = skip_whitespace();
  if (c < 0) fail_peek("EOF while parsing a value");
  if (c != '"') fail_invalid_type("a string");
  eat();
  return parse_string_body(true);
}

// A leading n commits to null; everything else, the end of the text included, goes to read_string
// and fails with its messages.
std::optional<std::string> Reader::read_optional_string() {
  const int c = skip_whitespace();
  if (c == 'n') {
    eat();
    parse_ident("ull");
    return std::nullopt;
  }
  return read_string();
}

// The spelling decides, not the value: 1.0, 1e2 and -0 are parsed as doubles and refused, while
// plain integers from 0 to 4294967295 pass.
std::uint32_t Reader::read_u32() {
  const int c = skip_whitespace();
  if (c < 0) fail_peek("EOF while parsing a value");
  if (c != '-' && (c < '0' || c > '9')) fail_invalid_type("u32");
  if (c == '-') eat();
  const Number n = parse_number(c != '-');
  switch (n.kind) {
    case Number::U64:
      if (n.u > std::numeric_limits<std::uint32_t>::max())
        fail_here("invalid value: integer `" + std::to_string(n.u) + "`, expected u32");
      return static_cast<std::uint32_t>(n.u);
    case Number::I64: fail_here("invalid value: integer `" + std::to_string(n.i) + "`, expected u32");
    case Number::F64: break;
  }
  fail_here(invalid_type("floating point `" + describe_float(n.f) + "`", "u32"));
}

void Reader::read_sequence(const std::function<void()>& read_element) {
  const int c = skip_whitespace();
  if (c < 0) fail_peek("EOF while parsing a value");
  if (c != '[') fail_invalid_type("a sequence");
  enter();
  eat();
  bool first = true;
  for (;;) {
    int p = skip_whitespace();
    if (p == ']') break;
    if (!first) {
      if (p != ',') p < 0 ? fail_peek("EOF while parsing a list") : fail_peek("expected `,` or `]`");
      eat();
      p = skip_whitespace();
      if (p == ']') fail_peek("trailing comma");
    }
    if (p < 0) fail_peek("EOF while parsing a list");
    first = false;
    read_element();
  }
  eat();
  leave();
}

// An object is matched to the fields by name and an array by place. The answer has one flag per
// entry of shape.fields, in that order, so a caller can tell an absent optional field from one
// that was read.
std::vector<bool> Reader::read_record(const RecordShape& shape, const std::function<void(std::size_t)>& read_field) {
  const int c = skip_whitespace();
  if (c < 0) fail_peek("EOF while parsing a value");
  if (c != '{' && c != '[') fail_invalid_type(shape.expecting);
  std::vector<bool> seen(shape.fields.size(), false);
  enter();
  eat();
  const char close = c == '{' ? '}' : ']';
  try {
    if (c == '{')
      read_object_form(shape, seen, read_field);
    else
      read_array_form(shape, seen, read_field);
  } catch (const Pending& pending) {
    // The record's own complaint is placed where its closing bracket ends.
    if (skip_whitespace() == close) eat();
    fail_here(pending.message);
  }
  leave();
  return seen;
}

void Reader::read_object_form(const RecordShape& shape, std::vector<bool>& seen,
                              const std::function<void(std::size_t)>& read_field) {
  bool first = true;
  for (;;) {
    int p = skip_whitespace();
    if (p == '}') break;
    if (p == ',' && !first) {
      eat();
      p = skip_whitespace();
    } else if (p < 0) {
      fail_peek("EOF while parsing an object");
    } else if (first) {
      first = false;
    } else {
      fail_peek("expected `,` or `}`");
    }
    if (p == '}') fail_peek("trailing comma");
    if (p < 0) fail_peek("EOF while parsing a value");
    if (p != '"') fail_peek("key must be a string");
    eat();
    const std::string key = parse_string_body(true);
    // The field count stands for an unknown key, whose value is stepped over, so files with extra
    // fields still load.
    std::size_t index = shape.fields.size();
    for (std::size_t k = 0; k < shape.fields.size(); ++k) {
      if (shape.fields[k].name == key) index = k;
    }
    // Tested before the value is read, so a repeated key cannot overwrite what read_field stored
    // the first time.
    if (index < shape.fields.size() && seen[index]) throw Pending{"duplicate field `" + key + "`"};
    p = skip_whitespace();
    if (p != ':') p < 0 ? fail_peek("EOF while parsing an object") : fail_peek("expected `:`");
    eat();
    if (index < shape.fields.size()) {
      read_field(index);
      seen[index] = true;
    } else {
      ignore_value();
    }
  }
  // Runs before the brace is eaten, because the handler in read_record eats it when a field is
  // missing.
  for (std::size_t k = 0; k < shape.fields.size(); ++k) {
    if (shape.fields[k].required && !seen[k])
      throw Pending{"missing field `" + std::string(shape.fields[k].name) + "`"};
  }
  // The closing brace.
  eat();
}

void Reader::read_array_form(const RecordShape& shape, std::vector<bool>& seen,
                             const std::function<void(std::size_t)>& read_field) {
  // The required flags play no part here; array_required alone sets the shortest length. With
  // three fields and array_required 2, one element fails with length 1, and two pass with the
  // third flag left false.
  bool first = true;
  for (std::size_t k = 0; k < shape.fields.size(); ++k) {
    int p = skip_whitespace();
    if (p == ']') {
      if (k < shape.array_required) {
        throw Pending{"invalid length " + std::to_string(k) + ", expected " + std::string(shape.array_expecting)};
      }
      break;
    }
    if (p == ',' && !first) {
      eat();
      p = skip_whitespace();
    } else if (p < 0) {
      fail_peek("EOF while parsing a list");
    } else if (first) {
      first = false;
    } else {
      fail_peek("expected `,` or `]`");
    }
    if (p == ']') fail_peek("trailing comma");
    if (p < 0) fail_peek("EOF while parsing a value");
    read_field(k);
    seen[k] = true;
  }
  // Both a full set of fields and an early end arrive here with the bracket uneaten. Elements
  // beyond the last field are refused.
  const int p = skip_whitespace();
  if (p == ']') {
    eat();
    return;
  }
  if (p == ',') {
    eat();
    if (skip_whitespace() == ']') fail_peek("trailing comma");
    fail_peek("trailing characters");
  }
  if (p < 0) fail_peek("EOF while parsing a list");
  fail_peek("expected `,` or `]`");
}

// Needed after the outermost value, since the readers stop at its end and would let {} {} pass.
void Reader::finish() {
  if (skip_whitespace() >= 0) fail_peek("trailing characters");
}

}  // namespace cbn::local_store::json
