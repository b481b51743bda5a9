#pragma once
// The web app's files, built into the program by cbn_embed_assets: one
// Brotli-compressed entry per file of the web build, keyed by its path from
// the root ("/index.html"), sorted for exact-key lookup.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cbn::desktop {

struct AssetEntry {
  std::string_view key;    // "/assets/index-abc.js"
  std::uint32_t offset;    // into the compressed blob
  std::uint32_t size;      // compressed length
  std::uint32_t raw_size;  // length once decompressed
};

struct EmbeddedAssets {
  std::span<const AssetEntry> entries;              // ascending by key
  std::span<const std::uint8_t> blob;               // every entry's compressed bytes
  std::span<const std::string_view> script_hashes;  // "'sha256-…'", ascending
};

// The web build the program ships (generated at build time).
const EmbeddedAssets& app_assets();

class AssetTable {
 public:
  explicit AssetTable(const EmbeddedAssets& assets) : assets_(assets) {}

  // Exact lookup by key ("/index.html"); nothing when absent.
  const AssetEntry* find(std::string_view key) const;

  // The entry that answers a request path of the app's URL scheme: the path
  // without its leading "/", then with ".html", then with "/index.html"
  // appended, and otherwise "index.html" (so every client-side route loads
  // the app). Nothing only when the table has no "index.html" either.
  const AssetEntry* resolve(std::string_view request_path) const;

  // The entry's bytes, decompressed; nothing when they do not decode to
  // exactly raw_size bytes.
  std::optional<std::vector<std::uint8_t>> contents(const AssetEntry& entry) const;

  std::span<const std::string_view> script_hashes() const { return assets_.script_hashes; }
  std::size_t size() const { return assets_.entries.size(); }

 private:
  const EmbeddedAssets& assets_;
};

// The Content-Type a file of the web build is served with, by its extension:
// the bare MIME type, since WebKit compares it whole (a "; charset" suffix
// makes a style sheet "not CSS"); the web build is UTF-8 throughout.
std::string_view content_type_for(std::string_view key);

}  // namespace cbn::desktop
