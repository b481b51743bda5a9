#include "lib/command_payload.h"

#include <cstring>
#include <utility>
#include <vector>

#include "lib/byte_list.h"

namespace cbn::desktop {
namespace {

using Json = nlohmann::json;
using It = const std::uint8_t*;

using byte_list_detail::is_space;
using byte_list_detail::skip_space;

// Decoded bytes go straight into the vector the handler receives.
struct VectorOut {
  std::vector<std::uint8_t>& bytes;
  bool push_back(std::uint8_t b) {
    bytes.push_back(b);
    return true;
  }
};

// p is at '['. A plain list is read by parts at once; one with blanks by the
// careful reader; anything else is left to the JSON parser (false).
bool read_bytes_at(It& p, It end, std::vector<std::uint8_t>& bytes) {
  // A list of numbers closes at the first ']' after its '['. The last one in
  // the text is found without reading (and mapping in) the whole list; where
  // it is not the list's own, the list read up to it holds a ']' and fails,
  // and the careful reader below takes over.
  const auto* close = static_cast<It>(::memrchr(p, ']', static_cast<std::size_t>(end - p)));
  ByteListPlan plan;
  if (close && plan_byte_list({p, close + 1}, plan)) {
    bytes.resize(plan.total);
    if (read_planned_byte_list(plan, bytes.data())) {
      p = close + 1;
      return true;
    }
    bytes.clear();
  }
  // Each element takes at least two characters (digit and separator).
  bytes.reserve(static_cast<std::size_t>(end - p) / 2 + 1);
  VectorOut out{bytes};
  return read_byte_list(p, end, out);
}

// p is at '"': the position after the closing quote, or end.
It skip_string(It p, It end) {
  for (++p; p != end; ++p) {
    if (*p == '\\') {
      if (++p == end) return end;
    } else if (*p == '"') {
      return p + 1;
    }
  }
  return end;
}

// The end of the JSON value that starts at p, found without judging it (the
// JSON parser does that); a value cut short runs to end.
It skip_value(It p, It end) {
  if (p == end) return end;
  if (*p == '"') return skip_string(p, end);
  if (*p == '[' || *p == '{') {
    std::size_t depth = 0;
    while (p != end) {
      const std::uint8_t c = *p;
      if (c == '"') {
        p = skip_string(p, end);
        continue;
      }
      if (c == '[' || c == '{') ++depth;
      if ((c == ']' || c == '}') && --depth == 0) return p + 1;
      ++p;
    }
    return end;
  }
  while (p != end && *p != ',' && *p != '}' && *p != ']' && !is_space(*p)) ++p;
  return p;
}

std::optional<Json> parse_slice(It from, It to) {
  Json value = Json::parse(from, to, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Json> parse_command_arguments(std::span<const std::uint8_t> text) {
  It p = text.data();
  const It end = p + text.size();
  // The JSON parser skips a leading byte order mark; so do we.
  if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
  const It start = skip_space(p, end);
  if (start == end || *start != '{') return parse_slice(p, end);

  Json object = Json::object();
  p = skip_space(start + 1, end);
  if (p != end && *p == '}') {
    ++p;
  } else {
    for (;;) {
      if (p == end || *p != '"') return std::nullopt;
      const It key_end = skip_string(p, end);
      std::optional<Json> key = parse_slice(p, key_end);
      if (!key || !key->is_string()) return std::nullopt;
      p = skip_space(key_end, end);
      if (p == end || *p != ':') return std::nullopt;
      p = skip_space(p + 1, end);

      std::vector<std::uint8_t> bytes;
      if (p != end && *p == '[' && read_bytes_at(p, end, bytes)) {
        // Of repeated keys the last counts, as with the JSON parser.
        object[key->get_ref<const std::string&>()] = Json::binary(std::move(bytes));
      } else {
        const It value_end = skip_value(p, end);
        std::optional<Json> value = parse_slice(p, value_end);
        if (!value) return std::nullopt;
        object[key->get_ref<const std::string&>()] = std::move(*value);
        p = value_end;
      }

      p = skip_space(p, end);
      if (p == end) return std::nullopt;
      if (*p == '}') {
        ++p;
        break;
      }
      if (*p != ',') return std::nullopt;
      p = skip_space(p + 1, end);
    }
  }
  if (skip_space(p, end) != end) return std::nullopt;
  return object;
}

}  // namespace cbn::desktop
