/*
 * Checks the shape of client values and throws a bad request at the first rule broken, returning
 * nothing on success. The functions hold no state and can be called in any order. Sealed fields
 * funnel into `base64_range`, which measures decoded bytes, while readable fields mostly go
 * through `plain_text`, which measures raw bytes. Passing says nothing about whether a sealed
 * value can be opened.
 */
#include "domain/validate.h"

#include "common/base64.h"
#include "domain/errors.h"

namespace cbn::svc::validate {

namespace {
constexpr std::size_t kMaxSealedTitle = 4096;  // Base64 characters
constexpr std::size_t kMaxLabels = 100;
constexpr std::size_t kMaxLabelBytes = 100;
constexpr std::size_t kMaxNodeId = 200;

bool has_control(const std::string& s) {
  // The unsigned type matters: with a signed `char`, UTF-8 bytes from 0x80 up would be negative
  // and count as control characters.
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}
}  // namespace

void username(const std::string& v) {
  if (v.empty()) throw bad_request("Username is required");
  // Lengths are in bytes, which equal characters for any name that also passes the ASCII-only loop
  // below.
  if (v.size() < 3) throw bad_request("Username must be at least 3 characters");
  if (v.size() > 64) throw bad_request("Username must be at most 64 characters");
  for (char c : v) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) throw bad_request("Username may use letters, numbers, dots, dashes, and underscores only");
  }
}

void auth_token(const std::string& field, const std::string& v) {
  bool ok = v.size() == 64;
  for (char c : v) ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  if (!ok) throw bad_request(field + " must be 64 lower-case hexadecimal characters");
}

void base64_range(const std::string& field, const std::string& v, std::size_t min_bytes, std::size_t max_bytes) {
  // Bounds the text before decoding, so an oversized value costs no decoding work. The limit is
  // the padded Base64 length: for 32 bytes, 34 / 3 * 4 gives 44 characters, and for 60 bytes it
  // gives 80.
  if (v.size() > (max_bytes + 2) / 3 * 4) throw bad_request(field + " is too long");
  auto bytes = base64_decode(v);
  if (!bytes) throw bad_request(field + " must be standard Base64");
  if (bytes->size() < min_bytes || bytes->size() > max_bytes) throw bad_request(field + " has the wrong length");
}

void base64_exact(const std::string& field, const std::string& v, std::size_t n) { base64_range(field, v, n, n); }

void argon2_params(const Argon2Params& p) {
  // At least 8 units of memory are needed per lane, so `p_cost` 4 demands `m_cost` 32 or more. The
  // `8ull` makes the product 64-bit, so it cannot wrap and let a small memory value through.
  if (p.t_cost < 1 || p.p_cost < 1 || p.p_cost > 0xFFFFFF || p.m_cost < 8ull * p.p_cost) {
    throw bad_request("argon2_params are not valid Argon2id parameters");
  }
}

void dek_envelope(const DekEnvelope& e) {
  base64_exact("eph_classical_public", e.eph_classical_public, 32);
  base64_exact("eph_pq_ciphertext", e.eph_pq_ciphertext, 1088);
  base64_exact("wrapped_dek", e.wrapped_dek, 60);
}

void sealed_title(const std::string& field, const std::string& v) {
  // The 4096 characters become 3072 bytes, which `base64_range` turns back into 4096. The minimum
  // of 28 is an IV and a tag alone, so a sealed empty title passes.
  base64_range(field, v, 28, kMaxSealedTitle / 4 * 3);
}

void plain_text(const std::string& field, const std::string& v, std::size_t max_bytes, bool allow_empty) {
  if (!allow_empty && v.empty()) throw bad_request(field + " is required");
  if (v.size() > max_bytes) throw bad_request(field + " is too long");
  if (has_control(v)) throw bad_request(field + " must not contain control characters");
}

void sharing_mode(const std::string& v) {
  if (v != "private" && v != "shared" && v != "published") {
    throw bad_request("vault_sharing_mode must be private, shared or published");
  }
}

void encryption_mode(const std::string& v) {
  if (v != "standard" && v != "re-encrypted")
    throw bad_request("vault_encryption_mode must be standard or re-encrypted");
}

void labels(const std::vector<std::string>& ls) {
  if (ls.size() > kMaxLabels) throw bad_request("Too many vault labels");
  for (const auto& l : ls) plain_text("vault label", l, kMaxLabelBytes, false);
}

// An absent id is accepted, but one that is present must not be empty.
void node_id(const std::optional<std::string>& v) {
  if (v) plain_text("node_id", *v, kMaxNodeId, false);
}

void sha256_hex(const std::string& field, const std::string& v) {
  bool ok = v.size() == 64;
  for (char c : v) ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  if (!ok) throw bad_request(field + " must be a lower-case hexadecimal SHA-256");
}

}  // namespace cbn::svc::validate
