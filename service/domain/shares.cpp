/*
 * Runs shares of a vault, each a package with optional files: create and init_file write the
 * records, bytes arrive through upload or straight from a browser, and complete checks them. An
 * empty file_id means the package, any other a file of the share. Owner calls that take a share id
 * go through owned and reader calls through public_share, so those two hold the access rules.
 * Package and files are completed separately: readers need a complete package, then see the files
 * completed so far.
 */
#include "domain/shares.h"

#include <ctime>

#include "common/utf8.h"
#include "domain/errors.h"
#include "domain/validate.h"
#include "util/crypto.h"
#include "util/ids.h"

namespace cbn::svc {

namespace {
constexpr std::size_t kMaxName = 255;
constexpr std::size_t kMaxContentType = 255;
constexpr std::size_t kMaxMetaBytes = 64 * 1024;

DomainError share_not_found() { return not_found("Share not found"); }
// Revoked wins over expired when both hold, so the owner's act is what the reader is told.
DomainError share_gone(const ShareRecord& s) {
  return {ErrorKind::gone, s.revoked ? "This share was revoked by its owner" : "This share has expired",
          s.revoked ? "share_revoked" : "share_expired"};
}

// Counts code points, not bytes. It needs valid UTF-8, which callers test first in the same
// condition.
std::size_t chars(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) next_code_point(s, i);
  return n;
}

}  // namespace

// Turns a UTC time into microseconds since 1970, or nothing if it doesn't fit. The fraction and
// zone land in tail and are parsed by hand.
std::optional<std::int64_t> parse_utc_time(const std::string& t) {
  int y, mo, d, h, mi, s;
  char tail[40] = {0};
  // The length cap keeps tail within its 40 bytes. Six matches mean no tail was read; it then
  // stays empty and fails the zone test below.
  if (t.size() > 35 || std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%39s", &y, &mo, &d, &h, &mi, &s, tail) < 6) {
    return std::nullopt;
  }
  std::string rest = tail;
  std::int64_t frac_us = 0;
  if (!rest.empty() && rest[0] == '.') {
    std::size_t i = 1;
    // The first digit is worth 100000 µs, so ".25" gives 200000 + 50000 = 250000. After six digits
    // scale is 0 and further digits add nothing.
    std::int64_t scale = 100000;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
      frac_us += (rest[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    // A dot must be followed by at least one digit.
    if (i == 1) return std::nullopt;
    rest = rest.substr(i);
  }
  // Offsets such as "+02:00" are refused, not converted, and so is a time without a zone.
  if (rest != "Z" && rest != "+00:00") return std::nullopt;
  // Second 60 is let through for leap seconds; timegm carries it into the next minute.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so 2030-01 becomes 130 and 0.
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // timegm reads the fields as UTC, where mktime would apply the server's time zone.
  const std::time_t secs = ::timegm(&tm);
  return static_cast<std::int64_t>(secs) * 1000000 + frac_us;
}

Shares::Shares(MetadataStore& meta, SharingStore& store, ObjectStore& objects, const Clock& clock,
               std::uint64_t max_upload_bytes)
    : meta_(meta), store_(store), objects_(objects), clock_(clock), max_upload_(max_upload_bytes) {}

std::vector<ShareRecord> Shares::list(const std::string& owner, const std::string& vault_id) {
  if (!is_uuid(vault_id)) throw not_found(texts::kVaultNotFound);
  auto list = store_.list_shares(owner, vault_id);
  if (!list) throw not_found(texts::kVaultNotFound);
  return *list;
}

// Checks the vault before the share, and asks for the share with owner and vault, so an id alone
// isn't enough to reach it.
ShareRecord Shares::owned(const std::string& owner, const std::string& vault_id, const std::string& share_id) {
  if (!is_uuid(vault_id) || !meta_.get_vault(owner, vault_id)) throw not_found(texts::kVaultNotFound);
  if (!is_uuid(share_id)) throw share_not_found();
  auto s = store_.get_share(owner, vault_id, share_id);
  if (!s) throw share_not_found();
  return *s;
}

// Validates everything, then writes one row. The share stays hidden from readers until complete
// has confirmed its package.
ShareRecord Shares::create(const std::string& owner, const std::string& vault_id, const ShareInput& in) {
  if (!is_uuid(vault_id)) throw not_found(texts::kVaultNotFound);
  // 255 characters can take 1020 bytes in UTF-8, so this is the wide limit and the count below the
  // exact one.
  validate::plain_text("name", in.name, kMaxName * 4, false);
  if (!is_valid_utf8(in.name) || chars(in.name) > kMaxName) throw bad_request("name is too long");
  if (in.scope != "map") throw bad_request("scope must be map");
  if (in.passphrase_hint) {
    validate::plain_text("passphrase_hint", *in.passphrase_hint, kMaxHintChars * 4, true);
    if (!is_valid_utf8(*in.passphrase_hint) || chars(*in.passphrase_hint) > kMaxHintChars) {
      throw bad_request("The passphrase hint is longer than 200 characters", "hint_too_long");
    }
  }
  validate::plain_text("content_type", in.content_type, kMaxContentType, false);
  // Must precede the cast, which would make a negative size huge. An empty package is refused as
  // well.
  if (in.size_bytes <= 0) throw bad_request("size_bytes must be above 0");
  if (static_cast<std::uint64_t>(in.size_bytes) > max_upload_) {
    throw DomainError(ErrorKind::too_large, "The share is larger than this server accepts", "too_large");
  }
  if (in.encryption_meta_json.size() > kMaxMetaBytes) throw bad_request("encryption_meta is too large");
  ShareRecord s;
  s.id = new_uuid();
  s.vault_id = vault_id;
  s.name = in.name;
  s.scope = in.scope;
  s.include_attachments = in.include_attachments;
  // An empty hint is stored as none, so there is one form of "no hint".
  if (in.passphrase_hint && !in.passphrase_hint->empty()) s.passphrase_hint = in.passphrase_hint;
  s.created_us = clock_.now_us();
  if (in.expires_at) {
    s.expires_us = parse_utc_time(*in.expires_at);
    if (!s.expires_us) throw bad_request("expires_at must be an RFC 3339 UTC time");
    // An expiry equal to now is refused, because public_share already treats that moment as
    // expired.
    if (*s.expires_us <= s.created_us) throw bad_request("expires_at must be in the future");
  }
  s.content_type = in.content_type;
  s.size_bytes = in.size_bytes;
  s.encryption_meta_json = in.encryption_meta_json;
  // A browser uploading straight to the store needs the key now.
  s.object_key = "shares/" + s.id + "/package";
  // The extra uuid gives each share a slot of its own for the browser. Without direct transfers,
  // upload records a versioned key in place of this one.
  if (objects_.direct_transfers()) s.object_key = upload_slot(s.object_key + "_" + new_uuid());
  if (!store_.create_share(owner, s)) throw not_found(texts::kVaultNotFound);
  return s;
}

// Streams the package or one file through the server. The length must be the one declared at
// creation, so there is no other limit to test here.
std::string Shares::upload(const std::string& owner, const std::string& vault_id, const std::string& share_id,
                           const std::string& file_id, const BodySource& body) {
  const ShareRecord s = owned(owner, vault_id, share_id);
  if (s.revoked) throw share_gone(s);
  std::int64_t declared = s.size_bytes;
  if (!file_id.empty()) {
    const ShareFileRecord* f = nullptr;
    for (const auto& x : s.files) {
      if (x.id == file_id) f = &x;
    }
    if (!f) throw not_found(texts::kAttachmentNotFound);
    declared = f->size_bytes;
  }
  const std::string version = new_uuid();
  // A fresh version in the key, as in "shares/s/files/f_v", keeps a new upload from overwriting
  // the recorded object before the row changes.
  const std::string key =
      "shares/" + share_id + "/" + (file_id.empty() ? std::string("package") : "files/" + file_id) + "_" + version;
  ObjectUpload up(objects_, key, static_cast<std::uint64_t>(declared));
  up.receive_exactly(body, static_cast<std::uint64_t>(declared), "creation");
  const std::string sha = up.commit();
  const std::optional<std::string> previous = record_or_drop(
      objects_, key, [&] { return store_.set_share_upload(owner, vault_id, share_id, file_id, version, sha, key); });
  if (!previous) {
    objects_.remove(key);
    throw DomainError(ErrorKind::conflict, "This upload is already complete", "attachment_complete");
  }
  // Guards the object just written, in case the store names the same key as the earlier one.
  if (*previous != key) objects_.remove(*previous);
  return version;
}

// Confirms the package or one file. Server uploads are hashed against the recorded version; direct
// ones are pinned, checked and recorded together.
void Shares::complete(const std::string& owner, const std::string& vault_id, const std::string& share_id,
                      const std::string& file_id, const std::string& version_id, const std::string& checksum) {
  validate::sha256_hex("checksum_sha256", checksum);
  const ShareRecord s = owned(owner, vault_id, share_id);
  if (s.revoked) throw share_gone(s);
  // These four start out describing the package and are replaced for a file, so the checks below
  // serve both.
  std::string key = s.object_key;
  std::optional<std::string> upload = s.upload_version;
  std::int64_t size = s.size_bytes;
  bool done = s.complete;
  if (!file_id.empty()) {
    const ShareFileRecord* f = nullptr;
    for (const auto& x : s.files) {
      if (x.id == file_id) f = &x;
    }
    if (!f) throw not_found(texts::kAttachmentNotFound);
    key = f->object_key;
    upload = f->upload_version;
    size = f->size_bytes;
    done = f->complete;
  }
  // A repeated completion succeeds without hashing again.
  if (done) return;
  // Taken when no upload is recorded, which is when key is still the slot given out at creation.
  if (!upload && objects_.direct_transfers()) {
    // Uploaded by the browser straight to the store: pin that upload, then
    // check it like any other.
    const auto pinned = objects_.pin_upload(key, version_id);
    if (!pinned) throw DomainError(ErrorKind::conflict, "Nothing has been uploaded yet", "upload_missing");
    const StoredCheck stored = check_stored(pinned->reader.get(), SizeRule::exactly(size), checksum);
    if (stored.fault == StoredFault::size) drop_wrong_size(objects_, *pinned);
    if (stored.fault) throw stored_refusal(*stored.fault, "creation");
    // One compare-and-set: only a completion whose target still waits at
    // its slot names its version; a second one of the same upload agrees.
    if (!store_.complete_share_upload(owner, vault_id, share_id, file_id, key, pinned_version(pinned->key),
                                      stored.digest.sha256, pinned->key)) {
      // The store refused, so the row is read again: if it is complete with this very pinned key,
      // another call finished the same upload and this one succeeds too.
      const ShareRecord now = owned(owner, vault_id, share_id);
      bool same = file_id.empty() && now.complete && now.object_key == pinned->key;
      for (const auto& x : now.files) same = same || (x.id == file_id && x.complete && x.object_key == pinned->key);
      if (!same) throw DomainError(ErrorKind::conflict, "A newer upload replaced this one", "version_mismatch");
    }
    return;
  }
  if (!upload) throw DomainError(ErrorKind::conflict, "Nothing has been uploaded yet", "upload_missing");
  if (!version_id.empty() && version_id != *upload) {
    throw DomainError(ErrorKind::conflict, "The upload version does not match the stored upload", "version_mismatch");
  }
  const auto reader = objects_.open(key);
  const StoredCheck stored = check_stored(reader.get(), SizeRule::exactly(size), checksum);
  if (stored.fault) throw stored_refusal(*stored.fault, "creation");
  // The version names the upload just hashed; one recorded since then makes the mark fail, so
  // unchecked bytes aren't marked complete.
  if (!store_.mark_share_complete(owner, vault_id, share_id, file_id, *upload)) {
    throw DomainError(ErrorKind::conflict, "A newer upload replaced this one", "version_mismatch");
  }
}

// Registers a file and its key; the bytes come later. Unlike a published file, one of size 0 is
// refused.
std::string Shares::init_file(const std::string& owner, const std::string& vault_id, const std::string& share_id,
                              const ShareFileInput& in) {
  validate::plain_text("name", in.name, 1024, false);
  if (!is_valid_utf8(in.name)) throw bad_request("name must be UTF-8");
  validate::plain_text("content_type", in.content_type, kMaxContentType, false);
  if (in.size <= 0) throw bad_request("size must be above 0");
  if (static_cast<std::uint64_t>(in.size) > max_upload_) {
    throw DomainError(ErrorKind::too_large, "The file is larger than this server accepts", "too_large");
  }
  validate::node_id(in.node_id);
  validate::node_id(in.source_attachment_id);
  if (in.encryption_meta_json.size() > kMaxMetaBytes) throw bad_request("encryption_meta is too large");
  const ShareRecord s = owned(owner, vault_id, share_id);
  if (s.revoked) throw share_gone(s);
  if (!s.include_attachments) throw bad_request("This share does not include files");
  ShareFileRecord f;
  f.id = new_uuid();
  f.share_id = share_id;
  f.source_attachment_id = in.source_attachment_id;
  f.node_id = in.node_id;
  f.name = in.name;
  f.content_type = in.content_type;
  f.size_bytes = in.size;
  f.encryption_meta_json = in.encryption_meta_json;
  f.object_key = "shares/" + share_id + "/files/" + f.id;
  if (objects_.direct_transfers()) f.object_key = upload_slot(f.object_key + "_" + new_uuid());
  f.created_us = clock_.now_us();
  if (!store_.add_share_file(owner, vault_id, f)) throw share_gone(s);
  return f.id;
}

// Works on the record it is given without any lookup, so the caller must already have checked the
// owner. Nothing also means an unknown file id.
std::optional<UploadAddress> Shares::upload_address(const ShareRecord& s, const std::string& file_id) {
  if (file_id.empty()) {
    return objects_.upload_address(s.object_key, s.content_type, static_cast<std::uint64_t>(s.size_bytes));
  }
  for (const auto& f : s.files) {
    if (f.id == file_id) {
      return objects_.upload_address(f.object_key, f.content_type, static_cast<std::uint64_t>(f.size_bytes));
    }
  }
  return std::nullopt;
}

std::optional<std::string> Shares::public_package_address(const std::string& share_id) {
  const ShareRecord s = public_share(share_id);
  return objects_.download_address(s.object_key, s.content_type, "share.cbnshare");
}

std::optional<std::string> Shares::public_file_address(const std::string& share_id, const std::string& file_id) {
  const ShareFileRecord f = public_file_record(share_id, file_id);
  return objects_.download_address(f.object_key, f.content_type, f.name);
}

void Shares::revoke(const std::string& owner, const std::string& vault_id, const std::string& share_id) {
  // Called for its throws: a wrong vault or share stops here, before anything changes.
  owned(owner, vault_id, share_id);
  auto keys = store_.revoke_share(owner, vault_id, share_id);
  if (!keys) throw share_not_found();
  // The share is revoked first, so readers are refused before its objects disappear.
  for (const auto& k : *keys) objects_.remove(k);
}

// The gate for readers. An unfinished share looks like an unknown one; a revoked or expired one is
// reported as gone. Expiry is checked on each call and includes the exact microsecond.
ShareRecord Shares::public_share(const std::string& share_id) {
  if (!is_uuid(share_id)) throw share_not_found();
  auto s = store_.share_by_id(share_id);
  if (!s || !s->complete) throw share_not_found();
  if (s->revoked || (s->expires_us && *s->expires_us <= clock_.now_us())) throw share_gone(*s);
  return *s;
}

StoredObject Shares::public_package(const std::string& share_id) {
  const ShareRecord s = public_share(share_id);
  auto reader = objects_.open(s.object_key);
  if (!reader) throw storage_error();
  return {std::move(reader), "share.cbnshare"};
}

// Shared by public_file and public_file_address, so both refuse an incomplete file just as they
// would an unknown one.
ShareFileRecord Shares::public_file_record(const std::string& share_id, const std::string& file_id) {
  const ShareRecord s = public_share(share_id);
  for (const auto& f : s.files) {
    if (f.id == file_id && f.complete) return f;
  }
  throw not_found(texts::kAttachmentNotFound);
}

StoredObject Shares::public_file(const std::string& share_id, const std::string& file_id) {
  const ShareFileRecord f = public_file_record(share_id, file_id);
  auto reader = objects_.open(f.object_key);
  // The record says complete, so an object that won't open is a storage error and not a missing
  // file.
  if (!reader) throw storage_error();
  return {std::move(reader), f.name};
}

}  // namespace cbn::svc
