/*
 * Turns JSON command arguments into typed records, or into a text saying what was wrong. The small
 * readers throw ArgumentError at the first mismatch, which unwinds through any nesting; the two
 * public functions at the end catch it and return its text, so that exception does not leave here.
 * Records share one routine that accepts an object or a positional array and passes each field's
 * index to a callback.
 */
#include "local_store/argument_readers.h"

#include <charconv>
#include <limits>

namespace cbn::local_store {
namespace {

struct ArgumentError {
  std::string detail;
};

// Names the offending value for an error text: scalars are quoted with their content, while arrays
// and objects are named by kind only.
std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "unit value";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_float: {
      // Fixed notation has no exponent, so the largest double needs 309 digits before the point;
      // the buffer leaves room for that.
      char buf[400];
      const double f = v.get<double>();
      const auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
      std::string text(buf, res.ptr);
      // Keeps a whole float distinguishable from an integer: 3.0 prints as "3" and becomes "3.0".
      if (text.find('.') == std::string::npos) text += ".0";
      return "floating point `" + text + "`";
    }
    // Dumping the text as JSON adds the quotes and escapes.
    case nlohmann::json::value_t::string: return "string " + nlohmann::json(v.get<std::string>()).dump();
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

// Being noreturn, it can end a function such as read_u32 that has no value to return.
[[noreturn]] void invalid_type(const nlohmann::json& v, std::string_view expected) {
  throw ArgumentError{"invalid type: " + describe(v) + ", expected " + std::string(expected)};
}

std::string read_string(const nlohmann::json& v) {
  if (!v.is_string()) invalid_type(v, "a string");
  return v.get<std::string>();
}

std::optional<std::string> read_optional_string(const nlohmann::json& v) {
  if (v.is_null()) return std::nullopt;
  return read_string(v);
}

std::uint32_t read_u32(const nlohmann::json& v) {
  // Must come before the signed case, since is_number_integer() is true for unsigned values as
  // well. 4294967295 passes, 4294967296 is refused.
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > std::numeric_limits<std::uint32_t>::max()) {
      throw ArgumentError{"invalid value: integer `" + std::to_string(n) + "`, expected u32"};
    }
    return static_cast<std::uint32_t>(n);
  }
  // Signed storage does not mean negative: JSON built from a C++ int of 5 arrives here and is
  // accepted, while -1 is refused. Floats match neither case, so even 1.0 is an invalid type.
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n >= 0 && n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
    throw ArgumentError{"invalid value: integer `" + std::to_string(n) + "`, expected u32"};
  }
  invalid_type(v, "u32");
}

// Reads a record given as an object (named keys, others ignored) or an array
// (exactly `names.size()` elements, or at least `required` of them).
template <class ReadField>
void read_record(const nlohmann::json& v, std::string_view name, const std::vector<std::string_view>& names,
                 std::size_t required_in_array, ReadField read_field, const std::vector<bool>& required_in_object) {
  if (v.is_object()) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto it = v.find(std::string(names[i]));
      if (it == v.end()) {
        // The required flags are parallel to `names`, so both lists must keep the same length and
        // order.
        if (required_in_object[i]) throw ArgumentError{"missing field `" + std::string(names[i]) + "`"};
        // The callback is not run for an absent optional field, which leaves the record's initial
        // value in place.
        continue;
      }
      read_field(i, *it);
    }
    return;
  }
  if (v.is_array()) {
    const std::size_t len = v.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i >= len) {
        // An entry array of two strings reads both, then fails at index 2 with "invalid length 2,
        // expected struct RotatedVaultEntry with 3 elements".
        if (i < required_in_array) {
          throw ArgumentError{"invalid length " + std::to_string(len) + ", expected " + std::string(name) + " with " +
                              std::to_string(names.size()) + " elements"};
        }
        break;
      }
      read_field(i, v[i]);
    }
    // Checked after the fields are read, so a wrong type among the expected elements is reported
    // before the surplus length.
    if (len > names.size())
      throw ArgumentError{"invalid length " + std::to_string(len) + ", expected fewer elements in array"};
    return;
  }
  invalid_type(v, name);
}

Argon2Params read_argon(const nlohmann::json& v) {
  Argon2Params p;
  read_record(v, "struct Argon2Params", {"m_cost", "t_cost", "p_cost"}, 3,
              [&](std::size_t i, const nlohmann::json& f) {
                (i == 0 ? p.m_cost : i == 1 ? p.t_cost : p.p_cost) = read_u32(f);
              },
              {true, true, true});
  return p;
}

LocalProfile read_profile(const nlohmann::json& v) {
  LocalProfile p;
  // The names' order fixes both the array layout and the case numbers below; inserting a name
  // means renumbering the switch, whose default takes index 8, `created_at`.
  read_record(
      v, "struct LocalProfile",
      {"username", "argon2_salt", "argon2_params", "classical_public_key", "pq_public_key", "classical_priv_encrypted",
       "pq_priv_encrypted", "key_version", "created_at"},
      9,
      [&](std::size_t i, const nlohmann::json& f) {
        switch (i) {
          case 0: p.username = read_string(f); break;
          case 1: p.argon2_salt = read_string(f); break;
          case 2: p.argon2_params = read_argon(f); break;
          case 3: p.classical_public_key = read_string(f); break;
          case 4: p.pq_public_key = read_string(f); break;
          case 5: p.classical_priv_encrypted = read_string(f); break;
          case 6: p.pq_priv_encrypted = read_string(f); break;
          case 7: p.key_version = read_u32(f); break;
          default: p.created_at = read_string(f); break;
        }
      },
      std::vector<bool>(9, true));
  return p;
}

RotatedVaultEntry read_entry(const nlohmann::json& v) {
  RotatedVaultEntry e;
  // The note differs by form: an object may omit it or give null, but an array must hold all three
  // elements, with null for no note.
  read_record(v, "struct RotatedVaultEntry", {"id", "title_encrypted", "vault_note_encrypted"}, 3,
              [&](std::size_t i, const nlohmann::json& f) {
                if (i == 0)
                  e.id = read_string(f);
                else if (i == 1)
                  e.title_encrypted = read_string(f);
                else
                  e.vault_note_encrypted = read_optional_string(f);
              },
              {true, true, false});
  return e;
}

}  // namespace

ArgumentResult<LocalProfile> read_local_profile_argument(const nlohmann::json& value) {
  try {
    return read_profile(value);
  } catch (const ArgumentError& e) {
    return e.detail;
  }
}

ArgumentResult<std::vector<RotatedVaultEntry>> read_rotated_vaults_argument(const nlohmann::json& value) {
  try {
    if (!value.is_array()) invalid_type(value, "a sequence");
    std::vector<RotatedVaultEntry> entries;
    // One bad entry discards those already read, so the caller gets the whole list or an error
    // text. An empty array gives an empty list.
    for (const auto& element : value) entries.push_back(read_entry(element));
    return entries;
  } catch (const ArgumentError& e) {
    return e.detail;
  }
}

}  // namespace cbn::local_store
