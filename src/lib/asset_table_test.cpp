/*
 * Checks the asset table against the fixture files on disk, from which its generated table was
 * built. The helpers list those files, turn their paths into table keys and compute script hashes
 * with OpenSSL, so that the expected values come from the files and not from the table. A small
 * hand-made table covers entries that must fail to decode, and content types are checked by key
 * alone.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "lib/asset_table.h"

namespace cbn::desktop {

// Generated from testdata/dist by cbn_embed_assets.
const EmbeddedAssets& fixture_assets();

namespace {

namespace fs = std::filesystem;

const fs::path kDist = CBN_FIXTURE_DIST;

std::vector<std::uint8_t> read_file(const fs::path& path) {
  // Binary mode keeps line ends as stored. A file that cannot be opened reads as empty, so it
  // shows up as a mismatch with any asset that has content.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// SHA-256 and Base64 from OpenSSL, apart from the generator's own path.
std::string openssl_csp_hash(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  EVP_DigestUpdate(context, bytes.data(), bytes.size());
  EVP_DigestFinal_ex(context, digest, &length);
  EVP_MD_CTX_free(context);
  // A 32-byte digest becomes 44 Base64 characters, and EVP_EncodeBlock adds a terminating NUL that
  // its returned size leaves out: 45 bytes used of 80.
  unsigned char encoded[80];
  const int size = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(size)) + "'";
}

std::vector<fs::path> fixture_files() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(kDist)) {
    // The walk also yields directories, which have no entry in the table. Its order is
    // unspecified, so callers must not rely on it.
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  return files;
}

// generic_string() separates with "/" on every platform, as the table's keys do.
std::string key_of(const fs::path& file) { return "/" + fs::relative(file, kDist).generic_string(); }

TEST(AssetTable, ResolvesRequestPathsWithFallbacks) {
  const AssetTable table(fixture_assets());
  struct Case {
    std::string request;
    std::string served;
  };
  // The less obvious rows: "/about" matches at the second candidate and "/guide" at the third.
  // Keys are case-sensitive, so "/ASSETS/..." falls through to the root page, as does
  // "/assets/app-1a2b", because ".js" is not among the endings tried.
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app-1a2b.js", "/assets/app-1a2b.js"},
      {"/assets/pdf.worker-9f8e.mjs", "/assets/pdf.worker-9f8e.mjs"},
      {"/about", "/about.html"},
      {"/about.html", "/about.html"},
      {"/guide", "/guide/index.html"},
      {"/vaults/123", "/index.html"},
      {"/boards/abc/", "/index.html"},
      {"/ASSETS/app-1a2b.js", "/index.html"},
      {"/assets/app-1a2b", "/index.html"},
      {"/assets/missing.js", "/index.html"},
      {"assets/style-77aa.css", "/assets/style-77aa.css"},
  };
  for (const Case& c : cases) {
    const AssetEntry* entry = table.resolve(c.request);
    ASSERT_NE(entry, nullptr) << c.request;
    EXPECT_EQ(entry->key, c.served) << "request " << c.request;
  }
  EXPECT_EQ(table.find("index.html"), nullptr) << "exact keys keep their leading slash";
}

TEST(AssetTable, EveryBuiltFileDecompressesToItsBytes) {
  const AssetTable table(fixture_assets());
  const auto files = fixture_files();
  // Equal counts, together with each file being found below, leave no room for table entries
  // without a file.
  EXPECT_EQ(table.size(), files.size());
  for (const fs::path& file : files) {
    const AssetEntry* entry = table.find(key_of(file));
    ASSERT_NE(entry, nullptr) << key_of(file);
    const auto contents = table.contents(*entry);
    ASSERT_TRUE(contents) << key_of(file);
    EXPECT_EQ(*contents, read_file(file)) << key_of(file);
    if (entry->raw_size > 64) {
      EXPECT_LT(entry->size, entry->raw_size + 8) << "stored compressed";
    }
  }
}

TEST(AssetTable, CorruptOrOutOfRangeEntriesAreNotServed) {
  static const std::uint8_t kGarbage[] = {0xff, 0xfe, 0xfd, 0xfc, 0x00, 0x11};
  // Kept ascending by key, since find() searches by halves. The first entry spans exactly the six
  // bytes of the blob, so it passes the range check and fails in the decoder; the second would end
  // at 4 + 100 = 104 and is refused before decoding.
  static const AssetEntry kEntries[] = {
      {"/broken.js", 0, sizeof kGarbage, 100},
      {"/past-the-end.js", 4, 100, 10},
  };
  // Static, because AssetTable keeps a reference to this struct, whose spans in turn point into
  // the two arrays above.
  static const EmbeddedAssets assets{kEntries, kGarbage, {}};
  const AssetTable table(assets);
  EXPECT_FALSE(table.contents(*table.find("/broken.js")));
  EXPECT_FALSE(table.contents(*table.find("/past-the-end.js")));
  EXPECT_EQ(table.resolve("/anything"), nullptr) << "no index.html to fall back to";
}

TEST(AssetTable, OneHashPerScriptOverUncompressedBytes) {
  const AssetTable table(fixture_assets());
  std::set<std::string> expected;
  for (const fs::path& file : fixture_files()) {
    const std::string ext = file.extension().string();
    if (ext == ".js" || ext == ".mjs") expected.insert(openssl_csp_hash(read_file(file)));
  }
  const auto hashes = table.script_hashes();
  // Going through a set drops order and duplicates, so the count and the sort order are checked
  // separately below.
  EXPECT_EQ(std::set<std::string>(hashes.begin(), hashes.end()), expected);
  EXPECT_EQ(hashes.size(), 3u) << "two scripts and the empty one; no hash for html, css, md or png";
  EXPECT_TRUE(std::is_sorted(hashes.begin(), hashes.end()));
  // 8 characters for the opening quote and "sha256-", 44 of Base64 and the closing quote make 53.
  for (std::string_view hash : hashes) EXPECT_EQ(hash.size(), 53u) << hash;
  // The empty script: a published SHA-256 test vector.
  EXPECT_NE(std::find(hashes.begin(), hashes.end(), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"),
            hashes.end());
}

TEST(AssetTable, ContentTypesByExtension) {
  // Covers the edges of the extension rule too: only the last dot counts in "pdf.worker.mjs",
  // "ICO" matches after lowercasing, and a name with no dot or only a leading one gets the
  // fallback type.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/a.js", "text/javascript"},
      {"/assets/pdf.worker.mjs", "text/javascript"},
      {"/assets/a.css", "text/css"},
      {"/manifest.webmanifest", "application/manifest+json"},
      {"/assets/argon2.wasm", "application/wasm"},
      {"/favicon.svg", "image/svg+xml"},
      {"/favicon.ICO", "image/x-icon"},
      {"/TERMS.md", "text/markdown"},
      {"/_headers", "application/octet-stream"},
      {"/.hidden", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(content_type_for(key), type) << key;
}

}  // namespace
}  // namespace cbn::desktop
