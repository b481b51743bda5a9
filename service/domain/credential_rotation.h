#pragma once
// What a password change sends and answers; Accounts runs it
// (credential_rotation.cpp).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/rotation_records.h"

namespace cbn::svc {

struct RotationInput {
  std::string current_auth_token;
  std::string new_auth_token;
  std::string new_argon2_salt;
  Argon2Params new_argon2_params;
  std::string new_classical_priv_encrypted;
  std::string new_pq_priv_encrypted;
  std::int64_t new_key_version = 0;
  std::vector<SealedVaultTexts> vaults;
  std::vector<RotatedFileKey> attachments;
};

}  // namespace cbn::svc
