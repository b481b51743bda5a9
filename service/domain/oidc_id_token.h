#pragma once
// ID tokens of an OpenID provider: a compact JWS checked against the
// provider's published keys (RS256, RS384, RS512) and the claims that bind it
// to this client and this sign-in.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cbn::svc {

struct IdTokenExpectations {
  std::string issuer;
  std::string client_id;
  std::string nonce;
  std::int64_t now_s = 0;
  std::int64_t leeway_s = 60;  // clocks of the provider and the service differ a little
};

struct IdTokenClaims {
  std::string subject;
  std::optional<std::string> email;
};

// The `kid` of the token's header, when it names one; nothing for a token
// that is not three Base64url parts with a JSON header.
std::optional<std::string> id_token_key_id(std::string_view token);

// Verifies the signature with the JWKS `keys` and checks iss, aud (and azp
// when several audiences are named), exp, iat and nonce. Throws
// std::runtime_error with a short reason (for the service log, never the
// token itself) when anything does not hold.
IdTokenClaims verify_id_token(std::string_view token, const nlohmann::json& jwks, const IdTokenExpectations& expect);

// Base64url without padding, as JOSE writes it.
std::optional<std::string> base64url_decode(std::string_view text);
std::string base64url_encode(std::string_view bytes);

}  // namespace cbn::svc
