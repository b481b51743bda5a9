/*
 * Turns a request description into a Signature Version 4 signature, carried either in an
 * Authorization header or in the query of an address. Both ways run the same chain: the canonical
 * request, its SHA-256 inside the string to sign, then an HMAC under a key derived from the day
 * and region. Nothing is kept between calls, so whatever is to be signed must be in the Request
 * before the signature is computed.
 */
#include "store/s3/sigv4.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "common/hex.h"
#include "common/percent.h"
#include "util/crypto.h"

namespace cbn::svc::s3 {

namespace {

std::string lower(std::string s) {
  // The cast matters: std::tolower is undefined for the negative values a plain char can hold.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Trimmed, with runs of spaces inside made one.
std::string header_value(std::string_view v) {
  std::string out;
  bool space = false;
  for (char c : v) {
    if (c == ' ' || c == '\t') {
      // A blank is only noted here and written before the next other character, so leading and
      // trailing ones vanish: "  a   b " becomes "a b".
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

Pairs canonical_headers(const Request& r) {
  Pairs h;
  h.emplace_back("host", header_value(r.host));
  for (const auto& [k, v] : r.headers) h.emplace_back(lower(k), header_value(v));
  // Sorted after lowering, because the signature is defined over the order of the lower-case
  // names.
  std::sort(h.begin(), h.end());
  return h;
}

std::string signed_header_names(const Request& r) {
  std::string names;
  for (const auto& [k, v] : canonical_headers(r)) {
    if (!names.empty()) names += ';';
    names += k;
  }
  return names;
}

std::string canonical_query(const Pairs& query) {
  Pairs q;
  // Encoded before sorting, since the order is that of the encoded text: "[" becomes "%5B" and
  // goes before "A", though its raw byte is larger.
  for (const auto& [k, v] : query) q.emplace_back(uri_encode(k, false), uri_encode(v, false));
  std::sort(q.begin(), q.end());
  std::string out;
  for (const auto& [k, v] : q) {
    if (!out.empty()) out += '&';
    out += k + "=" + v;
  }
  return out;
}

std::string bytes_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string signature(const Request& r, const Credentials& c, const std::string& date) {
  const std::string day = date.substr(0, 8);
  // The raw bytes of one HMAC, not their hex, are the key of the next; day, region and service
  // must agree with scope().
  std::string key = bytes_text(hmac_sha256("AWS4" + c.secret_key, day));
  key = bytes_text(hmac_sha256(key, c.region));
  key = bytes_text(hmac_sha256(key, "s3"));
  key = bytes_text(hmac_sha256(key, "aws4_request"));
  return hex_encode(hmac_sha256(key, string_to_sign(r, date, c.region)));
}

std::string scope(const std::string& date, const std::string& region) {
  return date.substr(0, 8) + "/" + region + "/s3/aws4_request";
}

}  // namespace

std::string uri_encode(std::string_view s, bool keep_slash) { return percent_encode(s, keep_slash); }

std::string amz_date(std::int64_t epoch_s) {
  const std::time_t t = static_cast<std::time_t>(epoch_s);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buf[20];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

std::string canonical_request(const Request& r) {
  std::string out = r.method + "\n" + uri_encode(r.path, true) + "\n" + canonical_query(r.query) + "\n";
  for (const auto& [k, v] : canonical_headers(r)) out += k + ":" + v + "\n";
  out += "\n" + signed_header_names(r) + "\n" + r.payload_sha256;
  return out;
}

std::string string_to_sign(const Request& r, const std::string& date, const std::string& region) {
  return "AWS4-HMAC-SHA256\n" + date + "\n" + scope(date, region) + "\n" + sha256_hex(canonical_request(r));
}

void sign_headers(Request& r, const Credentials& c, std::int64_t now_s) {
  const std::string date = amz_date(now_s);
  // These two go in before signing so that the signature covers them; Authorization goes in last
  // because it cannot cover itself.
  r.headers.emplace_back("x-amz-content-sha256", r.payload_sha256);
  r.headers.emplace_back("x-amz-date", date);
  const std::string sig = signature(r, c, date);
  r.headers.emplace_back("Authorization", "AWS4-HMAC-SHA256 Credential=" + c.access_key + "/" + scope(date, c.region) +
                                              ",SignedHeaders=" + signed_header_names(r) + ",Signature=" + sig);
}

std::string presign_query(Request r, const Credentials& c, std::int64_t now_s, std::int64_t expires_s) {
  const std::string date = amz_date(now_s);
  r.payload_sha256 = "UNSIGNED-PAYLOAD";
  r.query.emplace_back("X-Amz-Algorithm", "AWS4-HMAC-SHA256");
  r.query.emplace_back("X-Amz-Credential", c.access_key + "/" + scope(date, c.region));
  r.query.emplace_back("X-Amz-Date", date);
  r.query.emplace_back("X-Amz-Expires", std::to_string(expires_s));
  r.query.emplace_back("X-Amz-SignedHeaders", signed_header_names(r));
  const std::string sig = signature(r, c, date);
  // The signature is computed over the query without itself, so it is appended here and not put
  // into r.query.
  return canonical_query(r.query) + "&X-Amz-Signature=" + sig;
}

}  // namespace cbn::svc::s3
