/*
 * Takes a file of a vault from a pending record to verified bytes and back out to readers. init
 * writes the record, upload or a browser's own transfer brings the bytes, and complete checks them
 * against the declared size and a checksum before the record becomes available, the state that
 * content and copy require. The record in the metadata store names the current object by key, so
 * new bytes are stored before a record points at them. No lock is held between steps: conditional
 * metadata updates settle races, and a refused one is explained by reading the record again.
 */
#include "domain/attachments.h"

#include "domain/errors.h"
#include "domain/validate.h"
#include "util/crypto.h"
#include "util/ids.h"

namespace cbn::svc {

namespace {
constexpr std::size_t kMaxName = 1024;
constexpr std::size_t kMaxContentType = 255;
// The limit itself still passes: 65536 bytes are accepted, 65537 refused.
constexpr std::size_t kMaxMetaBytes = 64 * 1024;

// Where a record points before anything was uploaded; no object is stored there.
std::string placeholder_key(const std::string& vault_id, const std::string& attachment_id) {
  return "vaults/" + vault_id + "/attachments/" + attachment_id;
}

// Each upload has its own object, so one that arrives late can never write
// over the bytes another upload's completion verified.
std::string upload_key(const std::string& vault_id, const std::string& attachment_id, const std::string& version_id) {
  // Vault V, file A and version U give "vaults/V/attachments/A_U".
  return "vaults/" + vault_id + "/attachments/" + attachment_id + "_" + version_id;
}

DomainError already_complete() {
  return {ErrorKind::conflict, "This attachment is already complete", "attachment_complete"};
}

// Carries the same code as the version check in complete, so a client meets one code whether its
// upload was replaced before or during completion.
DomainError upload_replaced() { return {ErrorKind::conflict, "A newer upload replaced this one", "version_mismatch"}; }

DomainError not_complete() {
  return {ErrorKind::conflict, "The attachment upload is not complete", "attachment_incomplete"};
}
}  // namespace

Attachments::Attachments(MetadataStore& meta, ObjectStore& objects, const Clock& clock, std::uint64_t max_upload_bytes)
    : meta_(meta), objects_(objects), clock_(clock), max_upload_(max_upload_bytes) {}

// Malformed ids are refused before the store is asked. Both lookups carry the owner, which keeps
// callers inside that owner's vaults.
AttachmentRecord Attachments::find(const std::string& owner, const std::string& vault_id,
                                   const std::string& attachment_id) {
  if (!is_uuid(vault_id)) throw not_found(texts::kVaultNotFound);
  if (!is_uuid(attachment_id)) throw not_found(texts::kAttachmentNotFound);
  auto a = meta_.get_attachment(owner, vault_id, attachment_id);
  if (!a) {
    // Runs only after a miss, to tell a missing vault from a missing file.
    if (!meta_.get_vault(owner, vault_id)) throw not_found(texts::kVaultNotFound);
    throw not_found(texts::kAttachmentNotFound);
  }
  return *a;
}

std::vector<AttachmentRecord> Attachments::list(const std::string& owner, const std::string& vault_id) {
  if (!is_uuid(vault_id)) throw not_found(texts::kVaultNotFound);
  auto list = meta_.list_attachments(owner, vault_id);
  // No list means no such vault; a vault without files gives an empty list instead.
  if (!list) throw not_found(texts::kVaultNotFound);
  return *list;
}

AttachmentRecord Attachments::init(const std::string& owner, const std::string& vault_id, const AttachmentInit& in) {
  if (!is_uuid(vault_id)) throw not_found(texts::kVaultNotFound);
  validate::plain_text("name", in.name, kMaxName, false);
  validate::plain_text("content_type", in.content_type, kMaxContentType, false);
  if (in.content_type.find('/') == std::string::npos) throw bad_request("content_type must be a media type");
  // Must come before the cast below: as an unsigned value, -1 would be 18446744073709551615 and be
  // reported as too large. Zero is accepted, and so is exactly max_upload_.
  if (in.size < 0) throw bad_request("size must not be negative");
  if (static_cast<std::uint64_t>(in.size) > max_upload_) {
    throw DomainError(ErrorKind::too_large, "The file is larger than this server accepts", "too_large");
  }
  validate::node_id(in.node_id);
  if (in.encryption_meta_json.size() > kMaxMetaBytes) throw bad_request("encryption_meta is too large");

  AttachmentRecord a;
  a.id = new_uuid();
  a.vault_id = vault_id;
  a.node_id = in.node_id;
  a.name = in.name;
  a.content_type = in.content_type;
  a.size_bytes = in.size;
  a.encrypted = in.encrypted;
  a.encryption_meta_json = in.encryption_meta_json;
  a.status = AttachmentStatus::pending;
  // A browser uploading straight to the store needs the key now.
  a.object_key = objects_.direct_transfers() ? upload_slot(upload_key(vault_id, a.id, new_uuid()))
                                             : placeholder_key(vault_id, a.id);
  a.created_us = clock_.now_us();
  // Nothing above looked the vault up, so a refused insert is what reports a missing one.
  if (!meta_.create_attachment(owner, a)) throw not_found(texts::kVaultNotFound);
  return a;
}

std::string Attachments::upload(const std::string& owner, const std::string& vault_id, const std::string& attachment_id,
                                const BodySource& body) {
  const AttachmentRecord a = find(owner, vault_id, attachment_id);
  if (a.status == AttachmentStatus::available) throw already_complete();
  const auto declared = static_cast<std::uint64_t>(a.size_bytes);
  const std::string version_id = new_uuid();
  const std::string key = upload_key(vault_id, attachment_id, version_id);
  ObjectUpload up(objects_, key, declared);
  // The body has to match the size declared at init, the same number complete checks again later.
  up.receive_exactly(body, declared, "init");
  const std::string sha = up.commit();
  // The bytes are committed by now, so the record never names an object still being written. The
  // answer is the key the record named before, or nothing when the record no longer takes uploads.
  const std::optional<std::string> replaced = record_or_drop(objects_, key, [&] {
    return meta_.mark_attachment_uploaded(owner, vault_id, attachment_id, version_id, sha, key);
  });
  if (!replaced) {
    // Completed or removed while the body arrived: this upload is refused
    // and only its own object goes.
    objects_.remove(key);
    // Throws not found if the file or vault was removed; if the record is still there, completion
    // is the reason left, so the order of these two lines picks the right error.
    find(owner, vault_id, attachment_id);
    throw already_complete();
  }
  // A second upload before completion moves the record from key K1 to K2 and then removes K1. The
  // comparison keeps the object just stored from being removed.
  if (*replaced != key) objects_.remove(*replaced);
  return version_id;
}

AttachmentRecord Attachments::complete(const std::string& owner, const std::string& vault_id,
                                       const std::string& attachment_id, const std::string& version_id,
                                       const std::string& checksum) {
  AttachmentRecord a = find(owner, vault_id, attachment_id);
  // Comes before the early return, so a malformed checksum is refused even for a completed file.
  validate::sha256_hex("checksum_sha256", checksum);
  if (a.status == AttachmentStatus::available) return a;  // completing twice answers the same record
  // With direct transfers a pending record knows nothing of the bytes in its slot, so they are
  // looked up there. A record already marked uploaded takes the path below.
  if (objects_.direct_transfers() && a.status != AttachmentStatus::uploaded) {
    return complete_direct(owner, a, version_id, checksum);
  }
  if (a.status != AttachmentStatus::uploaded || !a.upload_version_id) {
    throw DomainError(ErrorKind::conflict, "Nothing has been uploaded for this attachment yet", "upload_missing");
  }
  const std::string upload_version = *a.upload_version_id;
  // An empty version_id accepts whichever upload the record holds.
  if (!version_id.empty() && version_id != upload_version) {
    throw DomainError(ErrorKind::conflict, "The upload version does not match the stored upload", "version_mismatch");
  }
  const auto reader = objects_.open(a.object_key);
  const StoredCheck stored = check_stored(reader.get(), SizeRule::exactly(a.size_bytes), checksum);
  if (stored.fault) {
    // Drop the bad bytes; the record stays pending for a new upload. A newer
    // upload that replaced this one meanwhile is left alone.
    if (!meta_.reset_attachment_upload(owner, vault_id, attachment_id, upload_version)) {
      find(owner, vault_id, attachment_id);
      throw upload_replaced();
    }
    // Bytes a browser sent straight to the store may be named by another
    // completion meanwhile; the sweep takes them once nothing does.
    if (!objects_.direct_transfers()) objects_.remove(a.object_key);
    throw stored_refusal(*stored.fault, "init");
  }
  const std::int64_t now = clock_.now_us();
  // Conditional on the version just verified: if upload B replaced A while A was being read, A's
  // checksum cannot make B available.
  if (!meta_.mark_attachment_available(owner, vault_id, attachment_id, upload_version, now)) {
    const AttachmentRecord current = find(owner, vault_id, attachment_id);
    // Another completion of the same upload won the race: same answer.
    if (current.status == AttachmentStatus::available && current.upload_version_id == upload_version) return current;
    throw upload_replaced();
  }
  // Read again because the local copy still has the status from before the update.
  return find(owner, vault_id, attachment_id);
}

AttachmentRecord Attachments::complete_direct(const std::string& owner, const AttachmentRecord& a,
                                              const std::string& version_id, const std::string& checksum) {
  // From here on the pinned object is used, not the slot: its bytes are checked and its key goes
  // into the record.
  const auto pinned = objects_.pin_upload(a.object_key, version_id);
  if (!pinned) {
    throw DomainError(ErrorKind::conflict, "Nothing has been uploaded for this attachment yet", "upload_missing");
  }
  const StoredCheck stored = check_stored(pinned->reader.get(), SizeRule::exactly(a.size_bytes), checksum);
  // Has to precede the throw below, which ends the method for every fault.
  if (stored.fault == StoredFault::size) drop_wrong_size(objects_, *pinned);
  // After a wrong checksum the record waits for a new upload.
  if (stored.fault) throw stored_refusal(*stored.fault, "init");
  const std::string version = pinned_version(pinned->key);
  // One compare-and-set: of two completions at once, only the one whose
  // record still waits at its slot names its version.
  if (!meta_.complete_attachment_upload(owner, a.vault_id, a.id, a.object_key, version, stored.digest.sha256,
                                        pinned->key, clock_.now_us())) {
    const AttachmentRecord current = find(owner, a.vault_id, a.id);
    // The same pinned object means another call completed this very upload, so both get the same
    // answer; a different key means another upload won.
    if (current.status == AttachmentStatus::available && current.object_key == pinned->key) return current;
    throw upload_replaced();
  }
  return find(owner, a.vault_id, a.id);
}

std::optional<UploadAddress> Attachments::upload_address(const AttachmentRecord& a) {
  // The browser sends ciphertext, whatever the file is.
  return objects_.upload_address(a.object_key, "application/octet-stream", static_cast<std::uint64_t>(a.size_bytes));
}

// The status is not checked here; available() is what answers completed records only.
std::optional<std::string> Attachments::download_address(const AttachmentRecord& a) {
  return objects_.download_address(a.object_key, "application/octet-stream", a.name);
}

AttachmentRecord Attachments::copy(const std::string& owner, const std::string& vault_id,
                                   const std::string& attachment_id, const std::optional<std::string>& node_id) {
  const AttachmentRecord src = find(owner, vault_id, attachment_id);
  validate::node_id(node_id);
  if (src.status != AttachmentStatus::available) throw not_complete();
  // Name, size, encryption data and the available status carry over from the source; the lines
  // below replace what must differ. The bytes are not verified again.
  AttachmentRecord a = src;
  a.id = new_uuid();
  a.node_id = node_id;
  a.created_us = clock_.now_us();
  a.uploaded_us = a.created_us;
  a.upload_version_id = new_uuid();
  a.object_key = upload_key(vault_id, a.id, *a.upload_version_id);
  objects_.copy(src.object_key, a.object_key);
  const bool created = record_or_drop(objects_, a.object_key, [&] { return meta_.create_attachment(owner, a); });
  // The vault can vanish while the object is copied; without this removal the new object would
  // stay with no record naming it.
  if (!created) {
    objects_.remove(a.object_key);
    throw not_found(texts::kVaultNotFound);
  }
  return a;
}

AttachmentRecord Attachments::available(const std::string& owner, const std::string& vault_id,
                                        const std::string& attachment_id) {
  AttachmentRecord a = find(owner, vault_id, attachment_id);
  if (a.status != AttachmentStatus::available) throw not_complete();
  return a;
}

StoredObject Attachments::content(const std::string& owner, const std::string& vault_id,
                                  const std::string& attachment_id) {
  const AttachmentRecord a = available(owner, vault_id, attachment_id);
  auto reader = objects_.open(a.object_key);
  // The record promised these bytes, so their absence is a storage failure, not a missing file.
  if (!reader) throw storage_error();
  return {std::move(reader), a.name};
}

void Attachments::set_node(const std::string& owner, const std::string& vault_id, const std::string& attachment_id,
                           const std::optional<std::optional<std::string>>& node_id) {
  // Runs even when no change is asked for, so an unknown file is still reported.
  find(owner, vault_id, attachment_id);
  if (!node_id) return;
  validate::node_id(*node_id);
  // The file was removed after the lookup above.
  if (!meta_.set_attachment_node(owner, vault_id, attachment_id, *node_id)) {
    throw not_found(texts::kAttachmentNotFound);
  }
}

void Attachments::remove(const std::string& owner, const std::string& vault_id, const std::string& attachment_id) {
  find(owner, vault_id, attachment_id);
  // The key comes from the deletion itself, because an upload may have changed it since find. The
  // record goes first, so a failure in between leaves an unused object, not a record without
  // bytes. Of two removals at once, the later gets no key and answers not found.
  auto key = meta_.delete_attachment(owner, vault_id, attachment_id);
  if (!key) throw not_found(texts::kAttachmentNotFound);
  objects_.remove(*key);
}

}  // namespace cbn::svc
