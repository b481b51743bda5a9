// Build-time generator of the embedded web-app table.
//
//   cbn_embed_assets <dist-dir> <out.cpp> <out.bin> <function-name>
//
// Every regular file under <dist-dir> becomes one entry keyed by its path
// from the root ("/index.html", "/assets/index-abc.js"), Brotli-compressed
// into <out.bin>. <out.cpp> holds the sorted index (exact-key lookup by
// binary search), pulls <out.bin> in with .incbin so big bundles do not go
// through the C++ front end, and lists one CSP hash per script (".js" and
// ".mjs") taken over the uncompressed bytes.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/base64.h"

namespace fs = std::filesystem;

namespace {

struct Asset {
  std::string key;
  std::vector<std::uint8_t> raw;
  std::vector<std::uint8_t> compressed;
};

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> brotli_compress(const std::vector<std::uint8_t>& raw) {
  std::size_t size = BrotliEncoderMaxCompressedSize(raw.size());
  if (size == 0) size = raw.size() + 1024;  // only for inputs past the 2 GiB range
  std::vector<std::uint8_t> out(size);
  if (BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(), raw.data(),
                            &size, out.data()) != BROTLI_TRUE) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string sha256_csp_hash(const std::vector<std::uint8_t>& raw) {
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(raw.data(), raw.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("sha-256 failed");
  }
  return "'sha256-" + cbn::base64_encode(std::span<const std::uint8_t>(digest, length)) + "'";
}

bool is_script(const std::string& key) { return key.ends_with(".js") || key.ends_with(".mjs"); }

std::string cpp_string(const std::string& text) {
  std::ostringstream out;
  out << '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out << '\\' << c;
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out << buf;
    } else {
      out << c;
    }
  }
  out << '"';
  return out.str();
}

std::string asm_string(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += "\\\\";
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: cbn_embed_assets <dist-dir> <out.cpp> <out.bin> <function-name>\n";
    return 2;
  }
  const fs::path dist = argv[1];
  const fs::path out_cpp = argv[2];
  const fs::path out_bin = argv[3];
  const std::string function = argv[4];
  try {
    if (!fs::is_directory(dist)) {
      throw std::runtime_error("the web app build " + dist.string() +
                               " is missing: build the web app first (make web)");
    }
    if (!fs::exists(dist / "index.html")) {
      throw std::runtime_error("the web app build " + dist.string() + " has no index.html");
    }
    std::vector<Asset> assets;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
      if (!entry.is_regular_file()) continue;
      std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
      assets.push_back({std::move(key), read_file(entry.path()), {}});
    }
    std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.key < b.key; });

    // Maximum-quality Brotli is slow on large bundles; spread it over cores.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    std::atomic<bool> failed{false};
    const unsigned count = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    for (unsigned i = 0; i < count; ++i) {
      workers.emplace_back([&] {
        for (std::size_t at; (at = next++) < assets.size();) {
          try {
            assets[at].compressed = brotli_compress(assets[at].raw);
          } catch (...) {
            failed = true;
          }
        }
      });
    }
    for (auto& worker : workers) worker.join();
    if (failed) throw std::runtime_error("brotli compression failed");

    std::ofstream bin(out_bin, std::ios::binary | std::ios::trunc);
    std::uint64_t offset = 0;
    std::ostringstream index;
    for (const auto& asset : assets) {
      bin.write(reinterpret_cast<const char*>(asset.compressed.data()),
                static_cast<std::streamsize>(asset.compressed.size()));
      index << "    {" << cpp_string(asset.key) << ", " << offset << "u, " << asset.compressed.size() << "u, "
            << asset.raw.size() << "u},\n";
      offset += asset.compressed.size();
    }
    if (offset > 0xffffffffu) throw std::runtime_error("embedded assets exceed 4 GiB");
    if (offset == 0) bin.put('\0');  // .incbin of an empty file leaves no symbol size to speak of
    bin.close();
    if (!bin) throw std::runtime_error("cannot write " + out_bin.string());

    std::vector<std::string> hashes;
    for (const auto& asset : assets) {
      if (is_script(asset.key)) hashes.push_back(sha256_csp_hash(asset.raw));
    }
    std::sort(hashes.begin(), hashes.end());

    const std::string blob = "cbn_blob_" + function;
    std::ofstream cpp(out_cpp, std::ios::trunc);
    cpp << "// Generated by cbn_embed_assets from " << dist.generic_string() << ". Do not edit.\n"
        << "#include \"lib/asset_table.h\"\n\n"
        << "__asm__(\".section .rodata\\n\"\n"
        << "        \".balign 16\\n\"\n"
        << "        \"" << blob << ":\\n\"\n"
        << "        \".incbin \\\"" << asm_string(fs::absolute(out_bin).string()) << "\\\"\\n\"\n"
        << "        \".previous\\n\");\n"
        << "extern \"C\" const unsigned char " << blob << "[];\n\n"
        << "namespace {\n"
        << "constexpr cbn::desktop::AssetEntry kEntries[] = {\n"
        << index.str() << "};\n"
        << "constexpr std::string_view kScriptHashes[] = {\n";
    for (const auto& hash : hashes) cpp << "    " << cpp_string(hash) << ",\n";
    if (hashes.empty()) cpp << "    \"\",\n";
    cpp << "};\n"
        << "}  // namespace\n\n"
        << "namespace cbn::desktop {\n"
        << "const EmbeddedAssets& " << function << "() {\n"
        << "  static const EmbeddedAssets assets{\n"
        << "      kEntries,\n"
        << "      std::span<const std::uint8_t>(" << blob << ", " << offset << "u),\n"
        << "      std::span<const std::string_view>(kScriptHashes, " << hashes.size() << "u)};\n"
        << "  return assets;\n"
        << "}\n"
        << "}  // namespace cbn::desktop\n";
    cpp.close();
    if (!cpp) throw std::runtime_error("cannot write " + out_cpp.string());
    std::cout << "cbn_embed_assets: " << assets.size() << " files, " << hashes.size() << " scripts, " << offset
              << " compressed bytes\n";
  } catch (const std::exception& e) {
    std::cerr << "cbn_embed_assets: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
