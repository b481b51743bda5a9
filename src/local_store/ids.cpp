/*
 * Checks names before they become paths, and makes random version-4 UUIDs as bytes or text. The
 * validators return an error value for a bad name, whereas a failed random source throws, so no
 * identifier is built from unfilled bytes.
 */
#include "local_store/ids.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "common/hex.h"

namespace cbn::local_store {

Result<void> validate_file_id(std::string_view kind, std::string_view id) {
  bool ok = !id.empty() && id.size() <= 128;
  for (const char c : id) {
    const bool allowed =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) ok = false;
  }
  if (!ok) return LocalStoreError::invalid(texts::invalid_id(kind));
  return {};
}

Result<void> validate_username(std::string_view name) {
  // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the view
  // would stop before it.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    return LocalStoreError::invalid_username(std::string(name));
  }
  return {};
}

UuidBytes new_uuid_v4_bytes() {
  UuidBytes b{};
  // Without randomness no identifier or key may be made at all.
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) throw std::runtime_error("system random source failed");
  // Only the top four bits change: 0xFF becomes 0x4F, so the third group of the text starts with
  // 4.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  return b;
}

std::string uuid_text(const UuidBytes& bytes) {
  const std::string hex = cbn::hex_encode(bytes);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

std::string new_uuid_v4() { return uuid_text(new_uuid_v4_bytes()); }

}  // namespace cbn::local_store
