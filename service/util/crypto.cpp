/*
 * Wraps OpenSSL for random bytes, SHA-256, HMAC, PBKDF2 and constant-time comparison. Failures
 * reported by OpenSSL become exceptions, so a caller never goes on with a half-filled buffer.
 * One-shot hashing runs through the incremental Sha256 class, which starts from a digest fetched
 * once per process.
 */
#include "util/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "common/hex.h"

namespace cbn::svc {

Bytes random_bytes(std::size_t n) {
  Bytes out(n);
  if (n > 0 && RAND_bytes(out.data(), static_cast<int>(n)) != 1) {
    throw std::runtime_error("random generator failed");
  }
  return out;
}

// n counts bytes, so the text has 2n digits: random_hex(32) is 64 characters long.
std::string random_hex(std::size_t n) { return hex_encode(random_bytes(n)); }

namespace {
// OpenSSL 3 looks a digest up by name, under a process-wide lock, each time
// EVP_sha256() starts one; every authenticated request hashes its token, so
// the implementation is fetched once.
const EVP_MD* sha256_md() {
  // Initialised once even when threads race here, and kept for the life of the process. If the
  // fetch throws, the next call tries again.
  static EVP_MD* md = [] {
    EVP_MD* m = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (m == nullptr) throw std::runtime_error("SHA-256 is not available");
    return m;
  }();
  return md;
}
}  // namespace

std::string sha256_hex(std::string_view data) {
  Sha256 h;
  h.update(data);
  return h.final_hex();
}

Bytes hmac_sha256(std::string_view key, std::string_view message) {
  Bytes out(32);
  unsigned int len = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(), &len) == nullptr) {
    throw std::runtime_error("HMAC failed");
  }
  out.resize(len);
  return out;
}

// The same secret, salt, iterations and length are needed to get the same bytes again.
Bytes pbkdf2_sha256(std::string_view secret, std::string_view salt, unsigned iterations, std::size_t length) {
  Bytes out(length);
  if (PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        static_cast<int>(iterations), EVP_sha256(), static_cast<int>(length), out.data()) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return out;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // The sizes must match first, since CRYPTO_memcmp reads a.size() bytes from both sides.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Owns the OpenSSL context, so it is freed even when the Sha256 constructor throws after creating
// it.
struct Sha256::Impl {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Impl() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
  if (impl_->ctx == nullptr || EVP_DigestInit_ex(impl_->ctx, sha256_md(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 init failed");
  }
}

// Defined here because unique_ptr needs the complete Impl to delete it.
Sha256::~Sha256() = default;

void Sha256::update(std::string_view data) {
  if (EVP_DigestUpdate(impl_->ctx, data.data(), data.size()) != 1) throw std::runtime_error("SHA-256 failed");
}

// Ends the hash: the context takes no further update or final call afterwards, so use a new Sha256
// for each message.
std::string Sha256::final_hex() {
  Bytes out(32);
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(impl_->ctx, out.data(), &len) != 1) throw std::runtime_error("SHA-256 failed");
  out.resize(len);
  return hex_encode(out);
}

}  // namespace cbn::svc
