/*
 * Maps store and domain records to the JSON objects the handlers send. Each function reads one
 * record and returns a new value, with no shared state and no required order of calls. The
 * detailed vault form is built on the list form and the key bundle nests the Argon2 object, so a
 * field added to an inner function appears in the outer answer too. Times pass through rfc3339.
 */
#include "http/representations.h"

#include "util/clock.h"

namespace cbn::svc::http {

using nlohmann::json;

json vault_json(const VaultRecord& v) {
  json j = {
      {"id", v.id},
      {"title_encrypted", v.title_encrypted},
      {"vault_sharing_mode", v.vault_sharing_mode},
      {"vault_encryption_mode", v.vault_encryption_mode},
      {"max_versions", v.max_versions},
      {"vault_labels", v.vault_labels},
      {"created_at", rfc3339(v.created_us)},
      {"updated_at", rfc3339(v.updated_us)},
  };
  // An unset colour or note leaves its key out, whereas an unset version id in vault_detail_json
  // is written as null, so readers meet both forms.
  if (v.vault_color) j["vault_color"] = *v.vault_color;
  if (v.vault_note_encrypted) j["vault_note_encrypted"] = *v.vault_note_encrypted;
  return j;
}

json vault_detail_json(const VaultRecord& v) {
  json j = vault_json(v);
  j["eph_classical_public"] = v.envelope.eph_classical_public;
  j["eph_pq_ciphertext"] = v.envelope.eph_pq_ciphertext;
  j["wrapped_dek"] = v.envelope.wrapped_dek;
  // Both branches are wrapped in json because the conditional operator needs one common type.
  j["minio_version_id"] = v.current_version_id ? json(*v.current_version_id) : json(nullptr);
  j["total_version_count"] = v.total_version_count;
  return j;
}

json version_json(const VersionRecord& r) {
  // One time fills both saved_at and last_modified, so the two are equal in every answer.
  const std::string saved = rfc3339(r.saved_us);
  return {
      {"version_id", r.id},
      {"version_number", r.version_number},
      {"is_latest", r.is_latest},
      {"saved_at", saved},
      {"last_modified", saved},
      {"size_bytes", r.size_bytes},
      {"eph_classical_public", r.envelope.eph_classical_public},
      {"eph_pq_ciphertext", r.envelope.eph_pq_ciphertext},
      {"wrapped_dek", r.envelope.wrapped_dek},
  };
}

json attachment_json(const AttachmentRecord& a) {
  // With exceptions switched off, malformed text gives a discarded value instead of a throw, so
  // one unreadable row cannot fail a whole list. Valid JSON that is not an object passes through
  // as it is.
  auto meta = json::parse(a.encryption_meta_json, nullptr, false);
  if (meta.is_discarded()) meta = json::object();
  // Without an upload time, uploaded_at shows the creation time. A status other than available
  // reads as pending.
  return {
      {"id", a.id},
      {"node_id", a.node_id ? json(*a.node_id) : json(nullptr)},
      {"name", a.name},
      {"content_type", a.content_type},
      {"size_bytes", a.size_bytes},
      {"uploaded_at", rfc3339(a.uploaded_us.value_or(a.created_us))},
      {"status", a.status == AttachmentStatus::available ? "available" : "pending"},
      {"encrypted", a.encrypted},
      {"encryption_meta", meta},
  };
}

json storage_json(const StorageSummary& s) {
  // Made an array up front so that an account without vaults gets [] and not null.
  json vaults = json::array();
  for (const auto& v : s.vaults) {
    // total_bytes also counts previews, which have no field of their own: 100 version, 50
    // attachment and 5 preview bytes give a total of 155.
    vaults.push_back({
        {"id", v.vault_id},
        {"version_count", v.version_count},
        {"attachment_count", v.attachment_count},
        {"total_bytes", v.version_bytes + v.attachment_bytes + v.preview_bytes},
        {"attachment_bytes", v.attachment_bytes},
    });
  }
  // The account totals come from the summary itself and are not added up from the vault list.
  return {
      {"total_bytes", s.total_bytes},
      {"attachment_count", s.attachment_count},
      {"attachment_bytes", s.attachment_bytes},
      {"vaults", vaults},
  };
}

json argon2_json(const Argon2Params& p) { return {{"m_cost", p.m_cost}, {"t_cost", p.t_cost}, {"p_cost", p.p_cost}}; }

json key_bundle_json(const KeyBundle& k) {
  return {
      {"argon2_salt", k.argon2_salt},
      {"argon2_params", argon2_json(k.argon2_params)},
      {"classical_public_key", k.classical_public_key},
      {"pq_public_key", k.pq_public_key},
      {"classical_priv_encrypted", k.classical_priv_encrypted},
      {"pq_priv_encrypted", k.pq_priv_encrypted},
      {"key_version", k.key_version},
  };
}

// Tells only whether a password hash is set; the hash itself stays out of the answer.
json profile_json(const UserRecord& u) {
  // An account without a password signs in with a provider; the settings
  // then ask for a recent provider sign-in instead of a password.
  return {{"username", u.username},
          {"first_name", u.first_name},
          {"last_name", u.last_name},
          {"email", u.email},
          {"has_password", !u.auth_hash.empty()}};
}

json unlock_method_json(const UnlockMethodRecord& m) {
  // last_used_at stays in the object as null when no use is recorded.
  return {{"id", m.id},
          {"kind", m.kind},
          {"label", m.label},
          {"created_at", rfc3339(m.created_us)},
          {"last_used_at", m.last_used_us ? json(rfc3339(*m.last_used_us)) : json(nullptr)}};
}

}  // namespace cbn::svc::http
