/*
 * Fills a Res with status, headers and body for the handlers. Errors run down one chain, from
 * send_domain_error through send_error and send_json to send_json_text, so they share one JSON
 * shape. Shared bodies and downloads leave that chain: they hand over a pointer or a reader
 * instead of building a string.
 */
#include "http/responses.h"

#include <memory>

#include "common/percent.h"

namespace cbn::svc::http {

void send_json(Res& res, const nlohmann::json& body, int status) { send_json_text(res, body.dump(), status); }

void send_json_text(Res& res, std::string body, int status) {
  res.status = status;
  res.set_content(std::move(body), "application/json");
}

void send_shared_json(Res& res, std::shared_ptr<const std::string> body) {
  res.status = 200;
  res.set_shared_content(std::move(body), "application/json");
}

void send_no_content(Res& res) {
  res.status = 204;
  // Drops a body set earlier, since a 204 answer carries none.
  res.body.clear();
}

void send_error(Res& res, int status, const std::string& message, const std::string& code) {
  nlohmann::json body = {{"error", message}};
  // The key is left out when there is no code, so a client can count only on "error".
  if (!code.empty()) body["code"] = code;
  send_json(res, body, status);
}

void send_domain_error(Res& res, const DomainError& e) {
  // Stands for a kind that no case covers. The switch has no default, which lets compilers warn
  // when a new kind is not listed.
  int status = 500;
  switch (e.kind()) {
    case ErrorKind::bad_request: status = 400; break;
    case ErrorKind::unauthorized: status = 401; break;
    case ErrorKind::forbidden: status = 403; break;
    case ErrorKind::not_found: status = 404; break;
    case ErrorKind::gone: status = 410; break;
    case ErrorKind::conflict: status = 409; break;
    case ErrorKind::too_large: status = 413; break;
    case ErrorKind::too_many: status = 429; break;
    case ErrorKind::unsupported_type: status = 415; break;
    case ErrorKind::not_implemented: status = 501; break;
    case ErrorKind::storage: status = 500; break;
    case ErrorKind::unavailable: status = 503; break;
  }
  // Zero means there is no wait to suggest, and the header is left out.
  if (e.retry_after_s() > 0) res.set_header("Retry-After", std::to_string(e.retry_after_s()));
  send_error(res, status, e.what(), e.code());
}

namespace {

// RFC 6266: an ASCII fallback plus the UTF-8 name percent-encoded.
std::string disposition(const std::string& name) {
  std::string ascii;
  // Works on bytes, not characters: "é.txt" in UTF-8 becomes "__.txt". Quotes, backslashes and
  // line breaks turn into underscores too, so the name cannot end the quoted value or the header.
  for (unsigned char c : name) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    ascii += plain ? static_cast<char>(c) : '_';
  }
  // Each byte gives one character, so this happens only for an empty name.
  if (ascii.empty()) ascii = "download";
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + percent_encode(name);
}

}  // namespace

void send_download(Res& res, StoredObject object) {
  // Shared ownership lets the lambda below be copied and keeps the reader alive as long as a copy
  // of it exists, after this function has returned.
  std::shared_ptr<ObjectReader> reader(std::move(object.reader));
  const std::uint64_t size = reader->size();
  res.status = 200;
  res.set_header("Content-Disposition", disposition(object.file_name));
  res.set_provider(size, "application/octet-stream", [reader](std::uint64_t offset, char* out, std::size_t max) {
    return reader->read(offset, out, max);
  });
}

}  // namespace cbn::svc::http
