/*
 * Decides by content type whether a body should be compressed, and compresses a whole body in one
 * zlib call, keeping no state between calls.
 */
#include "http/gzip.h"

#include <zlib.h>

namespace cbn::svc::http {

bool compressible(std::string_view type) {
  // Matching the start lets parameters through: "text/html; charset=utf-8" counts as text.
  if (type.rfind("text/", 0) == 0) return type.rfind("text/event-stream", 0) != 0;
  for (const std::string_view t : {"image/svg+xml", "application/javascript", "application/json", "application/xml",
                                   "application/manifest+json", "application/wasm", "application/xhtml+xml"}) {
    if (type.rfind(t, 0) == 0) return true;
  }
  return false;
}

std::optional<std::string> gzip(std::string_view data) {
  z_stream z{};
  // 15 window bits plus 16: a gzip header and trailer rather than zlib's.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  // deflateBound gives the largest size a single Z_FINISH pass can need, so one deflate call is
  // enough and no output loop follows.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const std::size_t written = out.size() - z.avail_out;
  // Runs before the result is tested, so zlib's state is freed on failure too.
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  out.resize(written);
  return out;
}

}  // namespace cbn::svc::http
