#include "http/static_files.h"

#include <fstream>
#include <sstream>
#include <string_view>

#include "http/responses.h"

namespace cbn::svc::http {

namespace fs = std::filesystem;

namespace {

bool under(const std::string& path, const std::string& prefix) {
  return path == prefix || path.rfind(prefix + "/", 0) == 0;
}

const char* content_type(const fs::path& file) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
      {".md", "text/markdown; charset=utf-8"},
      {".map", "application/json"},
  };
  const std::string ext = file.extension().string();
  for (const auto& [e, t] : kTypes) {
    if (ext == e) return t;
  }
  return "application/octet-stream";
}

std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The embeddable map page exactly: /embed/ and one publish id (a UUID's
// characters), nothing after it.
bool is_embed_page(const std::string& path) {
  constexpr std::string_view prefix = "/embed/";
  if (path.rfind(prefix, 0) != 0) return false;
  const std::string_view id = std::string_view(path).substr(prefix.size());
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

StaticFiles::StaticFiles(std::optional<fs::path> root) {
  if (root) {
    std::error_code ec;
    auto canon = fs::canonical(*root, ec);
    if (!ec) root_ = canon;
  }
}

void StaticFiles::serve(const Req& req, Res& res) const {
  const std::string& path = req.path;
  if (under(path, "/api")) return send_error(res, 404, "Not found", "not_found");
  if (under(path, "/publish") || under(path, "/share")) return send_error(res, 404, "Not found", "not_found");
  if (!root_) return send_error(res, 404, "Not found", "not_found");

  // Only plain segments: no "..", no hidden files, nothing outside the root.
  fs::path rel;
  std::stringstream segments(path);
  std::string seg;
  while (std::getline(segments, seg, '/')) {
    if (seg.empty()) continue;
    if (seg[0] == '.' || seg.find('\0') != std::string::npos || seg.find('\\') != std::string::npos) {
      return send_error(res, 404, "Not found", "not_found");
    }
    rel /= seg;
  }
  fs::path file = *root_ / rel;
  std::error_code ec;
  const bool is_file = !rel.empty() && fs::is_regular_file(file, ec);
  if (is_file) {
    auto canon = fs::canonical(file, ec);
    const std::string root_text = root_->string() + "/";
    if (ec || canon.string().rfind(root_text, 0) != 0) return send_error(res, 404, "Not found", "not_found");
    file = canon;
  } else if (!rel.empty() && rel.filename().string().find('.') != std::string::npos) {
    // A missing asset is a 404, not the app's page under the wrong type.
    return send_error(res, 404, "Not found", "not_found");
  } else {
    file = *root_ / "index.html";
  }
  auto body = read_file(file);
  if (!body) return send_error(res, 404, "Not found", "not_found");
  const bool hashed_asset = under(path, "/assets");
  res.set_header("Cache-Control", hashed_asset ? "public, max-age=31536000, immutable" : "no-cache");
  // Only the embeddable map page may sit in another site's frame. The rest is
  // cross-origin isolated, so that key derivation can fill its lanes in
  // parallel workers over shared memory (pictures from other sites still
  // load, without credentials).
  if (!is_embed_page(path)) {
    res.set_header("Content-Security-Policy", "frame-ancestors 'none'");
    res.set_header("Cross-Origin-Opener-Policy", "same-origin");
    res.set_header("Cross-Origin-Embedder-Policy", "credentialless");
  }
  res.status = 200;
  res.set_content(std::move(*body), content_type(file));
}

}  // namespace cbn::svc::http
