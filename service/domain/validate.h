#pragma once
// Shape checks for what clients send. The service never opens a ciphertext,
// but it refuses values that cannot be one.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "store/records.h"

namespace cbn::svc::validate {

// Each throws DomainError(bad_request) naming the field.
void username(const std::string& value);
void auth_token(const std::string& field, const std::string& value);
// Standard Base64 whose bytes number exactly `bytes`, or lie in [min, max].
void base64_exact(const std::string& field, const std::string& value, std::size_t bytes);
void base64_range(const std::string& field, const std::string& value, std::size_t min_bytes, std::size_t max_bytes);
void argon2_params(const Argon2Params& params);
void dek_envelope(const DekEnvelope& envelope);
void sealed_title(const std::string& field, const std::string& value);
void plain_text(const std::string& field, const std::string& value, std::size_t max_bytes, bool allow_empty);
void sharing_mode(const std::string& value);
void encryption_mode(const std::string& value);
void labels(const std::vector<std::string>& labels);
void node_id(const std::optional<std::string>& value);
void sha256_hex(const std::string& field, const std::string& value);

}  // namespace cbn::svc::validate
