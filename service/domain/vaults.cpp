/*
 * Manages a user's vaults and their stored versions, with rows in the metadata store and bytes in
 * the object store. Calls on an existing vault check its id first and pass the owner along, so a
 * vault the store does not find for that owner is answered as not found. Uploads write the object
 * before its row; deletions remove the row before the object. A failure between the two steps can
 * thus leave an unreferenced object, but not a row whose bytes were removed first.
 */
#include "domain/vaults.h"

#include "domain/errors.h"
#include "domain/validate.h"
#include "util/ids.h"

namespace cbn::svc {

namespace {
constexpr std::size_t kMaxNoteBase64 = 256 * 1024;
constexpr std::size_t kMaxColor = 64;

void check_keys(const VaultKeysUpdate& in) {
  validate::sealed_title("title_encrypted", in.title_encrypted);
  validate::dek_envelope(in.envelope);
}
}  // namespace

Vaults::Vaults(MetadataStore& meta, ObjectStore& objects, const Clock& clock, std::uint64_t max_upload_bytes)
    : meta_(meta), objects_(objects), clock_(clock), max_upload_(max_upload_bytes) {}

void Vaults::check_id(const std::string& vault_id) const {
  // A malformed id is reported as a missing vault rather than a bad request, so callers see one
  // answer for both.
  if (!is_uuid(vault_id)) throw not_found(texts::kVaultNotFound);
}

void Vaults::drop_objects(const std::vector<std::string>& keys) {
  for (const auto& k : keys) objects_.remove(k);
}

std::vector<VaultRecord> Vaults::list(const std::string& owner) { return meta_.list_vaults(owner); }

VaultRecord Vaults::get(const std::string& owner, const std::string& vault_id) {
  check_id(vault_id);
  auto v = meta_.get_vault(owner, vault_id);
  if (!v) throw not_found(texts::kVaultNotFound);
  return *v;
}

std::string Vaults::create(const std::string& owner, const VaultKeysUpdate& in) {
  check_keys(in);
  VaultRecord v;
  v.id = new_uuid();
  v.owner_id = owner;
  v.title_encrypted = in.title_encrypted;
  v.envelope = in.envelope;
  v.created_us = v.updated_us = clock_.now_us();
  meta_.create_vault(v);
  return v.id;
}

void Vaults::update(const std::string& owner, const std::string& vault_id, const VaultKeysUpdate& in) {
  check_id(vault_id);
  // The contents are checked before the vault is looked up, so bad keys for an unknown vault give
  // a bad request, not a not-found.
  check_keys(in);
  if (!meta_.update_vault_keys(owner, vault_id, in, clock_.now_us())) throw not_found(texts::kVaultNotFound);
}

void Vaults::update_meta(const std::string& owner, const std::string& vault_id, const VaultMetaUpdate& in) {
  check_id(vault_id);
  // Worked on as a copy because empty texts are rewritten to "clear" below, while the caller's
  // input is const.
  VaultMetaUpdate u = in;
  if (u.title_encrypted) validate::sealed_title("title_encrypted", *u.title_encrypted);
  // The outer optional says whether the field was sent, the inner one whether it has a value. An
  // absent field stays absent, and an inner null skips the checks and reaches the store as a
  // request to clear.
  if (u.vault_color && *u.vault_color) {
    validate::plain_text("vault_color", **u.vault_color, kMaxColor, true);
    if ((*u.vault_color)->empty()) *u.vault_color = std::nullopt;
  }
  if (u.vault_note_encrypted && *u.vault_note_encrypted) {
    if ((*u.vault_note_encrypted)->empty()) {
      *u.vault_note_encrypted = std::nullopt;  // the empty text clears the note
    } else {
      // The limit of 262144 characters becomes 196608 decoded bytes. The empty text has to be
      // handled before this, since it would fail the 28-byte minimum.
      validate::base64_range("vault_note_encrypted", **u.vault_note_encrypted, 28, kMaxNoteBase64 / 4 * 3);
    }
  }
  if (u.vault_sharing_mode) validate::sharing_mode(*u.vault_sharing_mode);
  if (u.vault_encryption_mode) validate::encryption_mode(*u.vault_encryption_mode);
  if (u.max_versions && *u.max_versions < 1) throw bad_request("max_versions must be at least 1");
  if (u.vault_labels) validate::labels(*u.vault_labels);
  // The result is the list of object keys that the update made surplus, for instance after a lower
  // `max_versions`. An empty list is still success; a missing one means no such vault.
  auto pruned = meta_.update_vault_meta(owner, vault_id, u, clock_.now_us());
  if (!pruned) throw not_found(texts::kVaultNotFound);
  drop_objects(*pruned);
}

void Vaults::remove(const std::string& owner, const std::string& vault_id) {
  check_id(vault_id);
  auto keys = meta_.delete_vault(owner, vault_id);
  if (!keys) throw not_found(texts::kVaultNotFound);
  drop_objects(*keys);
}

VersionRecord Vaults::upload(const std::string& owner, const std::string& vault_id, const BodySource& body) {
  // Looks the vault up before the body is read, so an upload to an unknown vault fails without
  // receiving its bytes.
  const VaultRecord vault = get(owner, vault_id);
  VersionRecord r;
  r.id = new_uuid();
  r.vault_id = vault.id;
  r.object_key = "vaults/" + vault.id + "/versions/" + r.id;
  std::string sha;
  {
    ObjectUpload up(objects_, r.object_key, max_upload_);
    up.receive(body);
    // Thrown before `commit`, so an empty body does not become a version.
    if (up.size() == 0) throw bad_request("The upload is empty");
    r.size_bytes = static_cast<std::int64_t>(up.size());
    sha = up.commit();
  }
  r.sha256 = sha;
  r.saved_us = clock_.now_us();
  // The row is added after the commit, so a version cannot be listed before its bytes are stored.
  // The object key goes along so that the bytes can be dropped if recording fails.
  const std::optional<AddedVersion> added = record_or_drop(objects_, r.object_key, [&] {
    return meta_.add_version(owner, vault.id, {r.id, r.object_key, r.size_bytes, sha, r.saved_us});
  });
  if (!added) {  // the vault went away while the body arrived
    objects_.remove(r.object_key);
    throw not_found(texts::kVaultNotFound);
  }
  // Older versions' objects go last, once the new version is recorded, so a failed upload does not
  // cost the user an old version.
  drop_objects(added->pruned_object_keys);
  r.version_number = added->version_number;
  r.is_latest = true;
  return r;
}

StoredObject Vaults::read_blob(const std::string& owner, const std::string& vault_id, const std::string& version_id) {
  check_id(vault_id);
  // An empty version id is allowed and leaves the choice of version to the store; anything else
  // must be a UUID.
  if (!version_id.empty() && !is_uuid(version_id)) throw not_found(texts::kVersionNotFound);
  auto version = meta_.get_version(owner, vault_id, version_id);
  if (!version) {
    // The second lookup serves to pick the error: a missing vault, a vault without any blob, or an
    // unknown version.
    if (!meta_.get_vault(owner, vault_id)) throw not_found(texts::kVaultNotFound);
    throw not_found(version_id.empty() ? texts::kNoBlob : texts::kVersionNotFound);
  }
  auto reader = objects_.open(version->object_key);
  // The row exists but its object does not open, so this is a storage error and not a not-found.
  if (!reader) throw storage_error();
  return {std::move(reader), "vault-" + vault_id + "-v" + std::to_string(version->version_number) + ".bin"};
}

std::vector<VersionRecord> Vaults::versions(const std::string& owner, const std::string& vault_id) {
  check_id(vault_id);
  auto list = meta_.list_versions(owner, vault_id);
  if (!list) throw not_found(texts::kVaultNotFound);
  return *list;
}

void Vaults::delete_version(const std::string& owner, const std::string& vault_id, const std::string& version_id) {
  check_id(vault_id);
  if (!is_uuid(version_id)) throw not_found(texts::kVersionNotFound);
  std::string key;
  // The store fills `key` when it deletes the row, and the object is removed after that. The
  // current version is refused as a conflict.
  switch (meta_.delete_version(owner, vault_id, version_id, &key)) {
    case DeleteVersionResult::deleted: objects_.remove(key); return;
    case DeleteVersionResult::is_current:
      throw DomainError(ErrorKind::conflict, "The current version cannot be deleted", "version_is_current");
    case DeleteVersionResult::not_found:
      if (!meta_.get_vault(owner, vault_id)) throw not_found(texts::kVaultNotFound);
      throw not_found(texts::kVersionNotFound);
  }
}

StorageSummary Vaults::storage(const std::string& owner) {
  StorageSummary s;
  s.vaults = meta_.storage_usage(owner);
  for (const auto& v : s.vaults) {
    // Attachment bytes are already part of the total, so adding the two sums would count them
    // twice: 10 of versions, 5 of attachments and 1 of previews give a total of 16.
    s.total_bytes += v.version_bytes + v.attachment_bytes + v.preview_bytes;
    s.attachment_count += v.attachment_count;
    s.attachment_bytes += v.attachment_bytes;
  }
  return s;
}

}  // namespace cbn::svc
