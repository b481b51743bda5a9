/*
 * Writes bytes as the text of a JSON number array, into a sealed memory file when one can be had
 * and into the reply's own string otherwise; text() and size() then read whichever of the two
 * holds the answer.
 */
#include "lib/command_request.h"

#include <vector>

#include "lib/byte_list.h"

namespace cbn::desktop {

Reply Reply::byte_list(std::span<const std::uint8_t> bytes) {
  SealedBodyWriter writer;
  if (append_byte_list(writer, bytes)) {
    if (UniqueFd file = writer.seal()) return {true, "", std::make_shared<const UniqueFd>(std::move(file))};
  }
  // Without a memory file (out of descriptors) the text goes in the reply.
  std::string text(byte_list_bound(bytes.size()), '\0');
  // The string starts at the size byte_list_bound gives and is cut to the length really written.
  text.resize(write_byte_list(bytes, reinterpret_cast<std::uint8_t*>(text.data())));
  return {true, std::move(text), nullptr};
}

std::string Reply::text() const {
  if (!sealed) return json;
  std::string problem;
  std::size_t length = 0;
  // A sealed body whose size cannot be read gives an empty text, not an exception.
  if (!body_size(sealed->get(), length, problem)) return "";
  std::string out(length, '\0');
  if (!read_body(sealed->get(), {reinterpret_cast<std::uint8_t*>(out.data()), length}, problem)) return "";
  return out;
}

std::size_t Reply::size() const {
  std::string problem;
  std::size_t length = 0;
  if (sealed && body_size(sealed->get(), length, problem)) return length;
  return json.size();
}

}  // namespace cbn::desktop
