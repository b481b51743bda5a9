/*
 * Turns the vault routes into calls on vaults_ and answers with JSON, an empty reply or a
 * download. Apart from list_vaults_first, the handlers start with auth and pass its user_id along,
 * so ids from the path go in together with the caller's. The encoded vault list is shared through
 * list_cache_, keyed by user and vaults_revision: list_vaults fills it, and list_vaults_first
 * answers from it on the event loop without reading the vaults.
 */
#include "domain/errors.h"
#include "http/api.h"
#include "http/body_source.h"
#include "http/json_body.h"
#include "http/loop_tokens.h"
#include "http/representations.h"
#include "http/responses.h"

namespace cbn::svc::http {

using nlohmann::json;

namespace {
// Shared by create_vault and update_vault, so an update must carry the title and the whole
// envelope, as a new vault does.
VaultKeysUpdate read_keys(const json& b) {
  VaultKeysUpdate u;
  u.title_encrypted = required_string(b, "title_encrypted");
  u.envelope.eph_classical_public = required_string(b, "eph_classical_public");
  u.envelope.eph_pq_ciphertext = required_string(b, "eph_pq_ciphertext");
  u.envelope.wrapped_dek = required_string(b, "wrapped_dek");
  return u;
}
}  // namespace

void Api::list_vaults(const Req& req, Res& res) {
  const Principal p = auth(req);
  // The revision is part of the key, so a list encoded under another revision is not found and the
  // vaults are read again.
  auto cached = list_cache_.get(p.user_id, p.vaults_revision);
  if (!cached) {
    json list = json::array();
    for (const auto& v : vaults_.list(p.user_id)) list.push_back(vault_json(v));
    cached = std::make_shared<const std::string>(list.dump());
    list_cache_.put(p.user_id, p.vaults_revision, cached);
  }
  send_shared_json(res, std::move(cached));
}

// done(true) says res holds the answer; done(false) says it was left untouched for the caller to
// answer another way. The lookup may finish after this returns, so res and this object must live
// until done is called.
void Api::list_vaults_first(const Req& req, Res& res, const boost::asio::any_io_executor& loop,
                            std::function<void(bool)> done) {
  const auto token = bearer_token(req);
  if (!token || token->empty()) return done(false);
  LoopTokens* tokens = nullptr;
  TokenChannel::Ask ask;
  try {
    tokens = &LoopTokens::of(loop, this, [this] { return accounts_.open_token_channel(); });
    ask = accounts_.access_ask(*token);
  } catch (const std::exception&) {
    return done(false);
  }
  // A token that is not valid, or a list not yet encoded, goes on to the
  // usual road, which words the refusal or reads the list.
  tokens->find(std::move(ask), [this, &res, done = std::move(done)](LoopTokens::Outcome found) {
    if (!found.principal) return done(false);
    auto cached = list_cache_.get(found.principal->user_id, found.principal->vaults_revision);
    if (!cached) return done(false);
    send_shared_json(res, std::move(cached));
    done(true);
  });
}

void Api::get_vault(const Req& req, Res& res) {
  const Principal p = auth(req);
  send_json(res, vault_detail_json(vaults_.get(p.user_id, req.matches[1])));
}

void Api::create_vault(const Req& req, Res& res) {
  const Principal p = auth(req);
  const std::string id = vaults_.create(p.user_id, read_keys(body(req)));
  send_json(res, {{"id", id}}, 201);
}

void Api::update_vault(const Req& req, Res& res) {
  const Principal p = auth(req);
  vaults_.update(p.user_id, req.matches[1], read_keys(body(req)));
  send_no_content(res);
}

void Api::delete_vault(const Req& req, Res& res) {
  const Principal p = auth(req);
  vaults_.remove(p.user_id, req.matches[1]);
  send_no_content(res);
}

void Api::upload_blob(const Req& req, Res& res, const Body& reader) {
  const Principal p = auth(req);
  // The body goes in as a source and not through body(req), since it is the blob itself and not
  // JSON.
  const VersionRecord r = vaults_.upload(p.user_id, req.matches[1], body_source(reader));
  send_json(res, {{"version_id", r.id},
                  {"version_number", r.version_number},
                  {"size_bytes", r.size_bytes},
                  {"saved_at", rfc3339(r.saved_us)}});
}

void Api::download_blob(const Req& req, Res& res) {
  const Principal p = auth(req);
  send_download(res, vaults_.read_blob(p.user_id, req.matches[1], req.param("version_id")));
}

void Api::update_meta(const Req& req, Res& res) {
  const Principal p = auth(req);
  const json b = body(req);
  VaultMetaUpdate u;
  u.title_encrypted = optional_string(b, "title_encrypted");
  u.vault_color = nullable_string(b, "vault_color");
  u.vault_note_encrypted = nullable_string(b, "vault_note_encrypted");
  u.vault_sharing_mode = optional_string(b, "vault_sharing_mode");
  u.vault_encryption_mode = optional_string(b, "vault_encryption_mode");
  // The upper bound is the largest 32-bit value, which keeps the cast exact: 4294967296 would wrap
  // to 0.
  if (auto m = optional_integer(b, "max_versions", 1, 0xFFFFFFFF)) u.max_versions = static_cast<std::uint32_t>(*m);
  // Absent or null labels leave the field of u as it was; an empty array sets an empty list.
  if (auto it = b.find("vault_labels"); it != b.end() && !it->is_null()) {
    if (!it->is_array()) throw bad_request("vault_labels must be a list of texts");
    // Gathered apart from u: one entry that is not a text refuses the whole request before
    // update_meta is called.
    std::vector<std::string> labels;
    for (const auto& l : *it) {
      if (!l.is_string()) throw bad_request("vault_labels must be a list of texts");
      labels.push_back(l.get<std::string>());
    }
    u.vault_labels = std::move(labels);
  }
  vaults_.update_meta(p.user_id, req.matches[1], u);
  send_no_content(res);
}

void Api::storage(const Req& req, Res& res) {
  const Principal p = auth(req);
  send_json(res, storage_json(vaults_.storage(p.user_id)));
}

void Api::list_versions(const Req& req, Res& res) {
  const Principal p = auth(req);
  json list = json::array();
  for (const auto& v : vaults_.versions(p.user_id, req.matches[1])) list.push_back(version_json(v));
  send_json(res, list);
}

void Api::delete_version(const Req& req, Res& res) {
  const Principal p = auth(req);
  vaults_.delete_version(p.user_id, req.matches[1], req.matches[2]);
  send_no_content(res);
}

}  // namespace cbn::svc::http
