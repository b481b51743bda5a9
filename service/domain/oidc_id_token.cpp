/*
 * Checks a provider's ID token in a fixed order: split it, decode the parts, pick the digest, try
 * the matching RSA keys, and only then judge the claims. verify_id_token reports each refusal by
 * throwing through fail. id_token_key_id returns nothing instead, and what it does return comes
 * from a header not yet verified, so it may only help to choose a key. OpenSSL objects sit in
 * unique_ptr with the small deleters below, so a throw at any step frees them.
 */
#include "domain/oidc_id_token.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "common/base64.h"
#include "util/crypto.h"

namespace cbn::svc {

namespace {

using nlohmann::json;

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct BnFree {
  void operator()(BIGNUM* p) const { BN_free(p); }
};
struct BldFree {
  void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

// Views into the caller's token, valid only as long as that text lives.
struct Parts {
  std::string_view header;
  std::string_view payload;
  std::string_view signature;
};

// Requires exactly two dots, so "a.b" and "a.b.c.d" give nothing. Empty parts pass here and are
// left to the decoding.
std::optional<Parts> split(std::string_view token) {
  const auto a = token.find('.');
  if (a == std::string_view::npos) return std::nullopt;
  const auto b = token.find('.', a + 1);
  if (b == std::string_view::npos || token.find('.', b + 1) != std::string_view::npos) return std::nullopt;
  // For "ab.cd.ef" the dots are at 2 and 5, so the payload starts at 3 and is 5 - 2 - 1 = 2 long.
  return Parts{token.substr(0, a), token.substr(a + 1, b - a - 1), token.substr(b + 1)};
}

std::optional<json> json_part(std::string_view part) {
  auto text = base64url_decode(part);
  if (!text) return std::nullopt;
  json j = json::parse(*text, nullptr, false);
  // Also catches a parse failure, which yields a discarded value rather than an exception.
  if (!j.is_object()) return std::nullopt;
  return j;
}

std::unique_ptr<EVP_PKEY, PkeyFree> rsa_key(const json& jwk) {
  const auto n = base64url_decode(jwk.value("n", ""));
  const auto e = base64url_decode(jwk.value("e", ""));
  if (!n || !e || n->empty() || e->empty()) fail("the provider's RSA key is malformed");
  // Keys below 2048 bits are not trusted for sign-in.
  if (n->size() < 256) fail("the provider's RSA key is too short");
  // JWK numbers are big-endian bytes, the order BN_bin2bn reads.
  std::unique_ptr<BIGNUM, BnFree> bn_n(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(n->data()), static_cast<int>(n->size()), nullptr));
  std::unique_ptr<BIGNUM, BnFree> bn_e(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(e->data()), static_cast<int>(e->size()), nullptr));
  // The builder keeps pointers to the numbers, not copies, so bn_n and bn_e must live until
  // OSSL_PARAM_BLD_to_param has run.
  std::unique_ptr<OSSL_PARAM_BLD, BldFree> bld(OSSL_PARAM_BLD_new());
  if (!bn_n || !bn_e || !bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, bn_n.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, bn_e.get())) {
    fail("cannot read the provider's RSA key");
  }
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
  std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* raw = nullptr;
  // The order matters: the null tests stop the chain before a missing params or ctx reaches
  // OpenSSL.
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
    fail("cannot read the provider's RSA key");
  }
  return std::unique_ptr<EVP_PKEY, PkeyFree>(raw);
}

bool rsa_verify(EVP_PKEY* key, const EVP_MD* md, std::string_view signed_text, const std::string& signature) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // No padding is set, so OpenSSL uses its RSA default, PKCS#1 v1.5, which is what the RS
  // algorithms call for.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key) <= 0) return false;
  // The result is 1 for a match, 0 for a mismatch and can be negative on an error, so a plain
  // truth test would accept errors.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(signed_text.data()), signed_text.size()) == 1;
}

// Null for every other name, including "none", "HS256" and "PS256"; the match is case sensitive.
const EVP_MD* digest_of(const std::string& alg) {
  if (alg == "RS256") return EVP_sha256();
  if (alg == "RS384") return EVP_sha384();
  if (alg == "RS512") return EVP_sha512();
  return nullptr;
}

// aud may be one string or an array. A missing claim arrives as null and is refused.
bool audience_holds(const json& aud, const std::string& client_id) {
  if (aud.is_string()) return aud.get<std::string>() == client_id;
  if (!aud.is_array()) return false;
  for (const auto& a : aud) {
    if (a.is_string() && a.get<std::string>() == client_id) return true;
  }
  return false;
}

std::int64_t seconds(const json& claims, const char* name) {
  const auto it = claims.find(name);
  if (it == claims.end() || !it->is_number()) fail(std::string("the ID token has no ") + name);
  // Read as a double because JWT times may carry a fraction; 1700000000.9 becomes 1700000000.
  return static_cast<std::int64_t>(it->get<double>());
}

}  // namespace

std::optional<std::string> base64url_decode(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '-') {
      c = '+';
    } else if (c == '_') {
      c = '/';
    } else if (c == '+' || c == '/' || c == '=') {
      // Characters of the plain Base64 alphabet and padding are refused, so the two spellings
      // cannot be mixed.
      return std::nullopt;
    }
  }
  while (s.size() % 4 != 0) s += '=';
  // The padding has been restored by now: 43 characters, for instance, gained one "=".
  auto bytes = base64_decode(s);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::string base64url_encode(std::string_view bytes) {
  std::string s = base64_encode(bytes);
  for (char& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!s.empty() && s.back() == '=') s.pop_back();
  return s;
}

std::optional<std::string> id_token_key_id(std::string_view token) {
  auto parts = split(token);
  if (!parts) return std::nullopt;
  auto header = json_part(parts->header);
  if (!header || !header->contains("kid") || !(*header)["kid"].is_string()) return std::nullopt;
  return (*header)["kid"].get<std::string>();
}

IdTokenClaims verify_id_token(std::string_view token, const json& jwks, const IdTokenExpectations& expect) {
  auto parts = split(token);
  if (!parts) fail("the ID token is not a signed JWT");
  auto header = json_part(parts->header);
  auto claims = json_part(parts->payload);
  auto signature = base64url_decode(parts->signature);
  if (!header || !claims || !signature) fail("the ID token is not a signed JWT");

  // The algorithm comes from the header but only RSA ones are accepted, so a
  // token cannot talk the check into "none" or a shared-secret MAC.
  const std::string alg = header->value("alg", "");
  const EVP_MD* md = digest_of(alg);
  if (!md) fail("the ID token is signed with " + (alg.empty() ? std::string("no algorithm") : alg));
  // An empty kid means that each RSA key fitting the other filters is tried.
  const std::string kid =
      header->contains("kid") && (*header)["kid"].is_string() ? (*header)["kid"].get<std::string>() : "";

  // The signature covers the encoded characters as received, dot included, not the decoded JSON.
  // Parts of 20 and 100 characters give the first 121.
  const std::string_view signed_text = token.substr(0, parts->header.size() + 1 + parts->payload.size());
  bool verified = false;
  // Kept apart from verified so that the log can tell a missing key from a bad signature.
  bool candidate = false;
  if (jwks.contains("keys") && jwks["keys"].is_array()) {
    for (const auto& jwk : jwks["keys"]) {
      if (!jwk.is_object() || jwk.value("kty", "") != "RSA") continue;
      if (!kid.empty() && jwk.value("kid", "") != kid) continue;
      // use and alg are optional in a JWK: their absence does not rule a key out, only a
      // conflicting value does.
      if (jwk.contains("use") && jwk.value("use", "") != "sig") continue;
      if (jwk.contains("alg") && jwk.value("alg", "") != alg) continue;
      candidate = true;
      // Throws for a malformed or short key, which ends the whole check instead of moving on to
      // the next key.
      auto key = rsa_key(jwk);
      if (rsa_verify(key.get(), md, signed_text, *signature)) {
        verified = true;
        break;
      }
    }
  }
  if (!candidate) fail("no published key of the provider matches the ID token");
  if (!verified) fail("the ID token's signature does not verify");

  // From here on the claims are covered by a verified signature.
  if (claims->value("iss", "") != expect.issuer) fail("the ID token is from another issuer");
  const json aud = claims->contains("aud") ? (*claims)["aud"] : json();
  if (!audience_holds(aud, expect.client_id)) fail("the ID token is meant for another client");
  // Being one of several audiences is not enough; azp must name this client. An array with one
  // entry needs no azp.
  if (aud.is_array() && aud.size() > 1 && claims->value("azp", "") != expect.client_id) {
    fail("the ID token is meant for another client");
  }
  // With exp 1000 and a leeway of 60 the token holds up to 1059 and is refused from 1060.
  if (seconds(*claims, "exp") + expect.leeway_s <= expect.now_s) fail("the ID token has expired");
  // With iat 1000 and the same leeway, a clock at 940 accepts and one at 939 refuses.
  if (seconds(*claims, "iat") - expect.leeway_s > expect.now_s) fail("the ID token is issued in the future");
  const std::string nonce = claims->value("nonce", "");
  // The empty test comes first so that a token without a nonce can never match an empty
  // expectation.
  if (nonce.empty() || !constant_time_equal(nonce, expect.nonce)) fail("the ID token belongs to another sign-in");
  const std::string sub = claims->value("sub", "");
  // OpenID Connect limits a subject to 255 characters.
  if (sub.empty() || sub.size() > 255) fail("the ID token names no subject");

  IdTokenClaims out;
  out.subject = sub;
  // Optional: an email that is missing or not a string is left out without failing the token.
  if (claims->contains("email") && (*claims)["email"].is_string()) out.email = (*claims)["email"].get<std::string>();
  return out;
}

}  // namespace cbn::svc
