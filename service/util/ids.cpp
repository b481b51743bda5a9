/*
 * Makes random version-4 UUIDs and recognises their exact text form.
 */
#include "util/ids.h"

#include "common/hex.h"
#include "util/crypto.h"

namespace cbn::svc {

std::string new_uuid() {
  Bytes b = random_bytes(16);
  // Byte 6 gets the version in its top four bits and byte 8 the variant in its top two: 0xff
  // becomes 0x4f and 0xbf.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  std::string hex = hex_encode(b);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

bool is_uuid(std::string_view t) {
  if (t.size() != 36) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  // Index 14 shows the version digit; variant bits 10 leave only 8, 9, a or b at index 19.
  return t[14] == '4' && (t[19] == '8' || t[19] == '9' || t[19] == 'a' || t[19] == 'b');
}

}  // namespace cbn::svc
