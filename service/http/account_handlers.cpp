/*
 * Turns account and session requests into calls on accounts_ and sends the results as JSON, or as
 * an empty answer where there is nothing to report. Handlers for a signed-in user call auth before
 * touching the body, and take the user id from the resulting Principal, not from the request. The
 * salt, registration, login, refresh and logout handlers do without auth. Errors leave as
 * exceptions, so a handler has written no answer when one is thrown.
 */
#include "domain/errors.h"
#include "http/api.h"
#include "http/json_body.h"
#include "http/representations.h"
#include "http/responses.h"

namespace cbn::svc::http {

using nlohmann::json;

// The scheme is matched without regard to case and the rest is returned as it stands: "BEARER abc"
// gives "abc". The bare seven characters "Bearer " give no token, because the header must be
// longer than the scheme.
std::optional<std::string> bearer_token(const Req& req) {
  const std::string header = req.header("Authorization");
  constexpr std::string_view scheme = "bearer ";
  if (header.size() <= scheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for bytes above 127.
    if (std::tolower(static_cast<unsigned char>(header[i])) != scheme[i]) return std::nullopt;
  }
  return header.substr(scheme.size());
}

// A missing header and another scheme, such as Basic, end in the same error, and accounts_ is
// asked only when there is a token to check.
Principal Api::auth(const Req& req) {
  const auto token = bearer_token(req);
  if (!token) throw DomainError(ErrorKind::unauthorized, texts::kAuthRequired, "auth_required");
  return accounts_.authenticate(*token);
}

json Api::body(const Req& req) const { return parse_object(req.body, max_json_); }

void Api::salt(const Req& req, Res& res) {
  const auto s = accounts_.salt(req.param("username"));
  send_json(res, {{"argon2_salt", s.argon2_salt}, {"argon2_params", argon2_json(s.argon2_params)}});
}

namespace {
// The costs are read as optional so that one message can cover whichever is absent. The upper
// bound 0xFFFFFFFF is the largest uint32, so a value within the bounds passes the narrowing casts
// unchanged.
Argon2Params read_params(const json& obj) {
  auto it = obj.find("argon2_params");
  if (it == obj.end() || !it->is_object()) throw bad_request("argon2_params is required");
  Argon2Params p;
  const auto m = optional_integer(*it, "m_cost", 1, 0xFFFFFFFF);
  const auto t = optional_integer(*it, "t_cost", 1, 0xFFFFFFFF);
  const auto l = optional_integer(*it, "p_cost", 1, 0xFFFFFFFF);
  if (!m || !t || !l) throw bad_request("argon2_params needs m_cost, t_cost and p_cost");
  p.m_cost = static_cast<std::uint32_t>(*m);
  p.t_cost = static_cast<std::uint32_t>(*t);
  p.p_cost = static_cast<std::uint32_t>(*l);
  return p;
}
}  // namespace

// All fields are read before accounts_ is called, so an incomplete body registers nothing. The
// answer carries no tokens; the client still has to log in.
void Api::register_user(const Req& req, Res& res) {
  const json b = body(req);
  RegisterInput in;
  in.username = required_string(b, "username");
  in.auth_token = required_string(b, "auth_token");
  in.keys.argon2_salt = required_string(b, "argon2_salt");
  in.keys.argon2_params = read_params(b);
  in.keys.classical_public_key = required_string(b, "classical_public_key");
  in.keys.pq_public_key = required_string(b, "pq_public_key");
  in.keys.classical_priv_encrypted = required_string(b, "classical_priv_encrypted");
  in.keys.pq_priv_encrypted = required_string(b, "pq_priv_encrypted");
  const std::string id = accounts_.register_user(in, req.remote_addr);
  send_json(res, {{"id", id}, {"username", in.username}}, 201);
}

// The address passed on is the one the connection settled: the peer's own, or X-Real-IP when the
// peer is a listed proxy.
void Api::login(const Req& req, Res& res) {
  const json b = body(req);
  const auto s = accounts_.login(required_string(b, "username"), required_string(b, "auth_token"), req.remote_addr);
  send_json(res, {
                     {"access_token", s.access_token},
                     {"refresh_token", s.refresh_token},
                     {"token_type", "Bearer"},
                     {"expires_in", s.expires_in_s},
                     {"classical_public_key", s.keys.classical_public_key},
                     {"pq_public_key", s.keys.pq_public_key},
                     {"classical_priv_encrypted", s.keys.classical_priv_encrypted},
                     {"pq_priv_encrypted", s.keys.pq_priv_encrypted},
                 });
}

// Only an access token and its lifetime are returned, so the client keeps using the refresh token
// it already holds.
void Api::refresh(const Req& req, Res& res) {
  const json b = body(req);
  const auto [token, ttl] = accounts_.refresh(required_string(b, "refresh_token"));
  send_json(res, {{"access_token", token}, {"token_type", "Bearer"}, {"expires_in", ttl}});
}

// There is no auth call here, so a client whose access token has expired can still log out. The
// access token is optional and is passed as an empty string when absent.
void Api::log_out(const Req& req, Res& res) {
  const json b = body(req);
  accounts_.log_out(required_string(b, "refresh_token"), optional_string(b, "access_token").value_or(""));
  send_no_content(res);
}

void Api::get_profile(const Req& req, Res& res) {
  const Principal p = auth(req);
  send_json(res, profile_json(accounts_.profile(p.user_id)));
}

// Absent fields become empty strings, so a body with only an email also passes empty names to
// update_profile. Clients should send all three.
void Api::put_profile(const Req& req, Res& res) {
  const Principal p = auth(req);
  const json b = body(req);
  ProfileUpdate u;
  u.first_name = optional_string(b, "first_name").value_or("");
  u.last_name = optional_string(b, "last_name").value_or("");
  u.email = optional_string(b, "email").value_or("");
  send_json(res, profile_json(accounts_.update_profile(p.user_id, u)));
}

// Either proof may be absent and is then passed on empty; delete_account decides whether what came
// is enough.
void Api::delete_profile(const Req& req, Res& res) {
  const Principal p = auth(req);
  const json b = body(req);
  DeletionProof proof;
  proof.auth_token = optional_string(b, "auth_token").value_or("");
  proof.reauth_code = optional_string(b, "reauth_code").value_or("");
  accounts_.delete_account(p.user_id, proof, req.remote_addr);
  send_no_content(res);
}

void Api::keys(const Req& req, Res& res) {
  const Principal p = auth(req);
  send_json(res, key_bundle_json(accounts_.profile(p.user_id).keys));
}

void Api::get_settings(const Req& req, Res& res) {
  const Principal p = auth(req);
  send_json(res, accounts_.settings(p.user_id));
}

// The answer is what update_settings returns, so the client need not fetch the settings again.
void Api::patch_settings(const Req& req, Res& res) {
  const Principal p = auth(req);
  send_json(res, accounts_.update_settings(p.user_id, body(req)));
}

}  // namespace cbn::svc::http
