/*
 * Builds the JSON answers for the records as ordered_json trees, separately from the text writers
 * used for files. Since that type keeps insertion order, the order of the assignments in each
 * to_json is the order of the keys in the reply. The list forms call the to_json of their
 * elements, and unset optionals pass through optional_json to become null.
 */
#include "local_store/records.h"

namespace cbn::local_store {
namespace {
// Gives null for an unset value, so the key stays in the reply instead of disappearing.
Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }
}  // namespace

std::string default_vault_sharing_mode() { return "private"; }
std::string default_vault_encryption_mode() { return "standard"; }

Json LocalVaultMeta::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["title_encrypted"] = title_encrypted;
  j["eph_classical_public"] = eph_classical_public;
  j["eph_pq_ciphertext"] = eph_pq_ciphertext;
  j["wrapped_dek"] = wrapped_dek;
  j["vault_color"] = optional_json(vault_color);
  j["vault_note_encrypted"] = optional_json(vault_note_encrypted);
  j["vault_sharing_mode"] = vault_sharing_mode;
  j["vault_encryption_mode"] = vault_encryption_mode;
  j["max_versions"] = max_versions;
  j["created_at"] = created_at;
  j["updated_at"] = updated_at;
  j["entry_mac"] = optional_json(entry_mac);
  return j;
}

Json to_json(const std::vector<LocalVaultMeta>& vaults) {
  // Starting from an explicit array makes an empty list come out as []. A default-constructed Json
  // would come out as null.
  Json j = Json::array();
  for (const auto& v : vaults) j.push_back(v.to_json());
  return j;
}

std::string to_string(VaultIntegrityResult result) {
  switch (result) {
    case VaultIntegrityResult::Ok: return "ok";
    case VaultIntegrityResult::MissingMac: return "missing_mac";
    case VaultIntegrityResult::Tampered: return "tampered";
    // NotFound leaves the switch for the return below, which also answers for a value outside the
    // enumerators. Without a default label, compilers can still warn when a new enumerator has no
    // case.
    case VaultIntegrityResult::NotFound: break;
  }
  return "not_found";
}

Json to_json(VaultIntegrityResult result) { return Json(to_string(result)); }

Json LocalProfile::to_json() const {
  Json j = Json::object();
  j["username"] = username;
  j["argon2_salt"] = argon2_salt;
  Json params = Json::object();
  params["m_cost"] = argon2_params.m_cost;
  params["t_cost"] = argon2_params.t_cost;
  params["p_cost"] = argon2_params.p_cost;
  // The nested object is finished first and then moved in, which avoids copying it.
  j["argon2_params"] = std::move(params);
  j["classical_public_key"] = classical_public_key;
  j["pq_public_key"] = pq_public_key;
  j["classical_priv_encrypted"] = classical_priv_encrypted;
  j["pq_priv_encrypted"] = pq_priv_encrypted;
  j["key_version"] = key_version;
  j["created_at"] = created_at;
  return j;
}

Json LocalVaultStorageInfo::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["title_encrypted"] = title_encrypted;
  j["version_count"] = version_count;
  j["total_bytes"] = total_bytes;
  return j;
}

Json LocalStorageSummary::to_json() const {
  Json j = Json::object();
  Json list = Json::array();
  for (const auto& v : vaults) list.push_back(v.to_json());
  j["vaults"] = std::move(list);
  // The total is written as the caller set it. It is not summed from the list here.
  j["total_bytes"] = total_bytes;
  return j;
}

Json LocalStorageDirInfo::to_json() const {
  Json j = Json::object();
  j["path"] = path;
  j["is_override"] = is_override;
  return j;
}

}  // namespace cbn::local_store
