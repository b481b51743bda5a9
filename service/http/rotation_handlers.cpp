// Password change: the manifest of what the old master key protects, and the
// commit of its re-sealed form.
#include "domain/errors.h"
#include "http/api.h"
#include "http/json_body.h"
#include "http/representations.h"
#include "http/responses.h"

namespace cbn::svc::http {

using nlohmann::json;

namespace {

// Returns a reference into obj, which must outlive it; the loops below rely on the parsed body
// living to the end of the handler. An empty list passes, a missing key does not.
const json& required_array(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_array()) throw bad_request(std::string(key) + " must be a list");
  return *it;
}

// Returns the same item, checked; list serves only to name the array in the error message.
const json& entry(const json& item, const char* list) {
  if (!item.is_object()) throw bad_request(std::string("Each entry of ") + list + " must be an object");
  return item;
}

Argon2Params read_new_params(const json& b) {
  auto it = b.find("new_argon2_params");
  if (it == b.end() || !it->is_object()) throw bad_request("new_argon2_params is required");
  // The bounds span the nonzero 32-bit values, so within them the casts below lose nothing.
  const auto m = optional_integer(*it, "m_cost", 1, 0xFFFFFFFF);
  const auto t = optional_integer(*it, "t_cost", 1, 0xFFFFFFFF);
  const auto l = optional_integer(*it, "p_cost", 1, 0xFFFFFFFF);
  if (!m || !t || !l) throw bad_request("new_argon2_params needs m_cost, t_cost and p_cost");
  // Filled by position, so the order must stay that of the fields in Argon2Params.
  return {static_cast<std::uint32_t>(*m), static_cast<std::uint32_t>(*t), static_cast<std::uint32_t>(*l)};
}

}  // namespace

void Api::rotation_manifest(const Req& req, Res& res) {
  // The user id comes from auth and not from a field of the request, so the manifest covers the
  // caller's own account.
  const Principal p = auth(req);
  const RotationManifestRecord m = accounts_.rotation_manifest(p.user_id);
  json vaults = json::array();
  for (const auto& v : m.vaults) {
    // An empty json() is null: a vault without a note keeps the key here, while vault_json leaves
    // it out.
    vaults.push_back({{"id", v.id},
                      {"title_encrypted", v.title_encrypted},
                      {"vault_note_encrypted", v.vault_note_encrypted ? json(*v.vault_note_encrypted) : json()}});
  }
  json files = json::array();
  for (const auto& a : m.attachments) {
    json meta = json::parse(a.encryption_meta_json, nullptr, false);
    // Covers two cases at once: malformed text, which parses to a discarded value, and valid JSON
    // of another type, such as [1]. Both become {}, so a client can read the field as an object.
    if (!meta.is_object()) meta = json::object();
    files.push_back({{"id", a.id}, {"vault_id", a.vault_id}, {"encryption_meta", meta}});
  }
  // The bundle's public keys are left out. rotate_credentials takes no new ones either, only the
  // two private keys in their newly sealed form.
  send_json(res, {{"argon2_salt", m.keys.argon2_salt},
                  {"argon2_params", argon2_json(m.keys.argon2_params)},
                  {"classical_priv_encrypted", m.keys.classical_priv_encrypted},
                  {"pq_priv_encrypted", m.keys.pq_priv_encrypted},
                  {"key_version", m.keys.key_version},
                  {"vaults", vaults},
                  {"attachments", files}});
}

void Api::rotate_credentials(const Req& req, Res& res) {
  const Principal p = auth(req);
  const json b = body(req);
  // Everything up to the accounts_ call only fills this input, so a bad field in the last
  // attachment entry ends the request before that call is made.
  RotationInput in;
  in.current_auth_token = required_string(b, "current_auth_token");
  in.new_auth_token = required_string(b, "new_auth_token");
  in.new_argon2_salt = required_string(b, "new_argon2_salt");
  in.new_argon2_params = read_new_params(b);
  in.new_classical_priv_encrypted = required_string(b, "new_classical_priv_encrypted");
  in.new_pq_priv_encrypted = required_string(b, "new_pq_priv_encrypted");
  const auto version = optional_integer(b, "new_key_version", 2, INT64_MAX);
  // optional_integer reports a missing number as empty, so the demand that it be there is made
  // here.
  if (!version) throw bad_request("new_key_version is required");
  in.new_key_version = *version;
  // The list must be sent even when it is empty, as for an account without vaults.
  for (const auto& item : required_array(b, "updated_vaults")) {
    const json& v = entry(item, "updated_vaults");
    SealedVaultTexts t;
    t.id = required_string(v, "id");
    t.title_encrypted = required_string(v, "title_encrypted");
    // Null or empty: the vault has no note.
    auto note = optional_string(v, "vault_note_encrypted");
    if (note && !note->empty()) t.vault_note_encrypted = std::move(note);
    in.vaults.push_back(std::move(t));
  }
  for (const auto& item : required_array(b, "updated_attachments")) {
    const json& a = entry(item, "updated_attachments");
    // The manifest hands out the whole encryption_meta, but only the id and the wrapped key are
    // read back; other fields of the entry are ignored.
    in.attachments.push_back({required_string(a, "id"), required_string(a, "wrapped_key_b64")});
  }
  // The user id is passed beside the input, so no field of the body can choose another account.
  const SessionTokens s = accounts_.rotate_credentials(p.user_id, in);
  send_json(res, {{"access_token", s.access_token},
                  {"refresh_token", s.refresh_token},
                  {"token_type", "Bearer"},
                  {"expires_in", s.expires_in_s}});
}

}  // namespace cbn::svc::http
