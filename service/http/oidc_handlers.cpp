/*
 * Translates between HTTP and the Oidc domain object, which makes the sign-on decisions. A browser
 * passes through start and callback, each answered with a redirect to the address that Oidc
 * returns. A desktop client trades its code for tokens in handoff, whose answer also carries an
 * enrol flag. The enrol handler then needs a bearer token, and sends the chosen username and key
 * material on for that token's account.
 */
#include <cctype>

#include "domain/errors.h"
#include "http/json_body.h"
#include "http/oidc_api.h"
#include "http/responses.h"

namespace cbn::svc::http {

using nlohmann::json;

namespace {

// Keeps a missing parameter apart from an empty one: "?error=" gives a set, empty string, where
// Req::param would give "" for both.
std::optional<std::string> param(const Req& req, const char* key) {
  if (!req.has_param(key)) return std::nullopt;
  return req.param(key);
}

// A browser is sent on; the address may carry tokens in its fragment, so it
// is never passed on as a referrer (API answers are never cached anyway).
void redirect(Res& res, const std::string& location) {
  res.status = 302;
  res.set_header("Location", location);
  res.set_header("Referrer-Policy", "no-referrer");
}

// Cuts the token out without checking it; that is left to authenticate. The scheme includes its
// space, so "Bearer " alone, 7 characters, is too short, and "BEARER x" yields "x".
std::string bearer_token(const Req& req) {
  const std::string header = req.header("Authorization");
  constexpr std::string_view scheme = "bearer ";
  if (header.size() <= scheme.size()) {
    throw DomainError(ErrorKind::unauthorized, texts::kAuthRequired, "auth_required");
  }
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(header[i])) != scheme[i]) {
      throw DomainError(ErrorKind::unauthorized, texts::kAuthRequired, "auth_required");
    }
  }
  return header.substr(scheme.size());
}

Argon2Params read_params(const json& obj) {
  auto it = obj.find("argon2_params");
  if (it == obj.end() || !it->is_object()) throw bad_request("argon2_params is required");
  // The upper bound is the largest 32-bit value, so the casts below lose nothing; the lower bound
  // rules out zero costs.
  const auto m = optional_integer(*it, "m_cost", 1, 0xFFFFFFFF);
  const auto t = optional_integer(*it, "t_cost", 1, 0xFFFFFFFF);
  const auto l = optional_integer(*it, "p_cost", 1, 0xFFFFFFFF);
  if (!m || !t || !l) throw bad_request("argon2_params needs m_cost, t_cost and p_cost");
  return {static_cast<std::uint32_t>(*m), static_cast<std::uint32_t>(*t), static_cast<std::uint32_t>(*l)};
}

}  // namespace

void OidcApi::providers(const Req&, Res& res) {
  json list = json::array();
  for (const auto& p : oidc_.providers()) list.push_back({{"id", p.id}, {"display_name", p.display_name}});
  send_json(res, list);
}

void OidcApi::start(const Req& req, Res& res) {
  OidcStartRequest r;
  r.client_state = param(req, "client_state");
  r.return_to = param(req, "return_to");
  // matches[0] is the whole path, so a second group exists only when the size is above 2, and an
  // optional group may still be unmatched. In both cases the challenge stays unset.
  if (req.matches.size() > 2 && req.matches[2].matched) r.handoff_challenge = req.matches[2].str();
  redirect(res, oidc_.start(req.matches[1], r));
}

void OidcApi::callback(const Req& req, Res& res) {
  // All three go on as optionals, so finish can tell a provider's error from a code and see what
  // is absent.
  redirect(res, oidc_.finish(req.matches[1], param(req, "code"), param(req, "state"), param(req, "error")));
}

void OidcApi::handoff(const Req& req, Res& res) {
  const json b = parse_object(req.body, max_json_);
  // Missing fields become "" and are left for redeem_handoff to judge.
  const HandoffAnswer a =
      oidc_.redeem_handoff(optional_string(b, "code").value_or(""), optional_string(b, "code_verifier").value_or(""));
  send_json(res, {{"access_token", a.tokens.access_token},
                  {"refresh_token", a.tokens.refresh_token},
                  {"token_type", "Bearer"},
                  {"expires_in", a.tokens.expires_in_s},
                  {"enrol", a.enrol}});
}

void OidcApi::enrol(const Req& req, Res& res) {
  // The token is checked before the body is parsed, and the account comes from it, never from a
  // field of the body.
  const Principal p = accounts_.authenticate(bearer_token(req));
  const json b = parse_object(req.body, max_json_);
  EnrolInput in;
  in.username = required_string(b, "username");
  in.keys.argon2_salt = required_string(b, "argon2_salt");
  in.keys.argon2_params = read_params(b);
  in.keys.classical_public_key = required_string(b, "classical_public_key");
  in.keys.pq_public_key = required_string(b, "pq_public_key");
  in.keys.classical_priv_encrypted = required_string(b, "classical_priv_encrypted");
  in.keys.pq_priv_encrypted = required_string(b, "pq_priv_encrypted");
  send_json(res, {{"username", oidc_.enrol(p.user_id, in)}});
}

}  // namespace cbn::svc::http
