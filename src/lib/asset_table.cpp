/*
 * Finds files in a sorted table of Brotli-compressed entries, unpacks them and names their MIME
 * type. A request path goes to resolve(), which tries several keys through find(); the entry found
 * goes to contents() for its bytes, and its key can go to content_type_for(). No call changes the
 * table.
 */
#include "lib/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace cbn::desktop {

const AssetEntry* AssetTable::find(std::string_view key) const {
  const auto entries = assets_.entries;
  // Gives the first key not less than the wanted one, which is right only while entries ascend by
  // key; the check below tells a match from a mere neighbour.
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
  if (it == entries.end() || it->key != key) return nullptr;
  return &*it;
}

const AssetEntry* AssetTable::resolve(std::string_view request_path) const {
  std::string_view path = request_path;
  // One slash goes here and comes back in `exact`, so "guide" and "/guide" try the same keys.
  if (path.starts_with('/')) path.remove_prefix(1);
  if (!path.empty()) {
    const std::string exact = "/" + std::string(path);
    for (const std::string& candidate : {exact, exact + ".html", exact + "/index.html"}) {
      if (const AssetEntry* entry = find(candidate)) return entry;
    }
  }
  return find("/index.html");
}

std::optional<std::vector<std::uint8_t>> AssetTable::contents(const AssetEntry& entry) const {
  // Widened before adding, so that two large 32-bit values do not wrap where size_t has 64 bits.
  if (std::size_t{entry.offset} + entry.size > assets_.blob.size()) return std::nullopt;
  std::vector<std::uint8_t> out(entry.raw_size);
  // Room in `out` on the way in, bytes written on the way back: a longer stream fails in the
  // decoder, a shorter one at the comparison below.
  std::size_t decoded = out.size();
  // An empty file compresses to a one-byte stream; the decoder still wants a
  // non-null output pointer.
  std::uint8_t spare = 0;
  const BrotliDecoderResult result = BrotliDecoderDecompress(entry.size, assets_.blob.data() + entry.offset, &decoded,
                                                             out.empty() ? &spare : out.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != out.size()) return std::nullopt;
  return out;
}

std::string_view content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".wasm", "application/wasm"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".md", "text/markdown"},
      {".txt", "text/plain"},
      {".xml", "application/xml"},
      {".pdf", "application/pdf"},
  }};
  // Cut to the last path segment first, so that a dot in a directory name is not taken for an
  // extension.
  const std::size_t slash = key.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension: "/.hidden" gets the fallback type.
  if (dot != std::string_view::npos && dot != 0) {
    std::string ext(name.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    for (const auto& [suffix, type] : kTypes) {
      if (ext == suffix) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace cbn::desktop
