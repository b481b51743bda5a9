#pragma once
// The few primitives the service needs, all from OpenSSL.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cbn::svc {

using Bytes = std::vector<std::uint8_t>;

Bytes random_bytes(std::size_t n);
// Lower-case hex of n random bytes: the form of every token we hand out.
std::string random_hex(std::size_t n);

std::string sha256_hex(std::string_view data);
Bytes hmac_sha256(std::string_view key, std::string_view message);
Bytes pbkdf2_sha256(std::string_view secret, std::string_view salt, unsigned iterations, std::size_t length);
bool constant_time_equal(std::string_view a, std::string_view b);

// Streaming SHA-256 for bodies that arrive in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view data);
  std::string final_hex();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cbn::svc
