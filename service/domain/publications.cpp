/*
 * Takes a vault from draft to public page: create opens a draft generation, init_file adds file
 * records, uploads bring bytes that the completion calls check, and complete swaps the draft in as
 * the live generation. Rows sit in the PublishingStore and bytes in the ObjectStore, tied together
 * by object keys. Owner calls on a draft read it first and pass its generation id back when they
 * write, so a draft replaced meanwhile is noticed. Replaced objects are removed after the store
 * call that returned their keys. Readers pass through public_view and get the live generation. The
 * brand calls stand apart, keyed by user.
 */
#include "domain/publications.h"

#include "common/utf8.h"
#include "domain/errors.h"
#include "domain/validate.h"
#include "util/crypto.h"
#include "util/ids.h"

namespace cbn::svc {

namespace {
constexpr std::size_t kMaxTitle = 1024;
constexpr std::size_t kMaxName = 1024;
constexpr std::size_t kMaxContentType = 255;
constexpr const char* kPublicationMediaType = "application/vnd.cobaltnest.publication+json";

// The owner's and the reader's error share one code and differ in wording: owners know it as a
// vault, readers as a map.
DomainError not_published() { return {ErrorKind::not_found, "This vault is not published", "not_published"}; }
DomainError public_gone() { return {ErrorKind::not_found, "This map is not published", "not_published"}; }
DomainError no_draft() {
  return {ErrorKind::conflict, "No publish is under way for this vault", "publication_not_started"};
}
DomainError file_not_found() { return not_found("Published file not found"); }

// No slash at the end, so callers add their own: publication p and generation g give
// "publications/p/g", then "/payload_<version>" or "/files/<id>". A generation's own prefix keeps
// draft uploads from overwriting what is live.
std::string generation_prefix(const std::string& publication_id, const std::string& generation_id) {
  return "publications/" + publication_id + "/" + generation_id;
}

// An exact, case-sensitive match, so an empty mode is refused too.
bool valid_branding(const std::string& mode) { return mode == "cobaltnest" || mode == "none" || mode == "custom"; }
}  // namespace

std::optional<std::string> sniff_logo_type(std::string_view b) {
  // The length test comes first because substr throws when the offset lies past the end; a short
  // or empty body just fails to match.
  auto starts = [&](std::string_view magic, std::size_t at = 0) {
    return b.size() >= at + magic.size() && b.substr(at, magic.size()) == magic;
  };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xff\xd8\xff")) return "image/jpeg";
  // RIFF is a container for other formats too, such as WAV, so bytes 8 to 11 must also say WEBP.
  // This is the longest look any test takes: 12 bytes.
  if (starts("RIFF") && starts("WEBP", 8)) return "image/webp";
  return std::nullopt;
}

// Keeps references, so the stores and the clock must outlive this object.
Publications::Publications(MetadataStore& meta, PublishingStore& store, ObjectStore& objects, const Clock& clock,
                           std::uint64_t max_upload_bytes)
    : meta_(meta), store_(store), objects_(objects), clock_(clock), max_upload_(max_upload_bytes) {}

// Takes keys that a store call has just returned. The row change comes first, so a change that
// fails doesn't leave a row naming a deleted object.
void Publications::remove_all(const std::vector<std::string>& keys) {
  for (const auto& k : keys) objects_.remove(k);
}

// A malformed id and a vault that isn't the owner's give the same answer. A vault that has just a
// draft counts as not published.
PublicationState Publications::get(const std::string& owner, const std::string& vault_id) {
  if (!is_uuid(vault_id) || !meta_.get_vault(owner, vault_id)) throw not_found(texts::kVaultNotFound);
  auto s = store_.publication_of(owner, vault_id);
  if (!s || !s->live) throw not_published();
  return *s;
}

// Starts a draft, with no bytes yet. There is no vault lookup here: start_draft checks the owner's
// vault itself and answers nothing when it finds none.
std::string Publications::create(const std::string& owner, const std::string& vault_id, const PublishInput& in) {
  if (!is_uuid(vault_id)) throw not_found(texts::kVaultNotFound);
  validate::plain_text("title", in.title, kMaxTitle, true);
  if (!is_valid_utf8(in.title)) throw bad_request("title must be UTF-8");
  if (!valid_branding(in.branding_mode)) throw bad_request("branding_mode must be cobaltnest, none or custom");
  PublicationGeneration g;
  g.id = new_uuid();
  g.title = in.title;
  g.include_attachments = in.include_attachments;
  g.branding_mode = in.branding_mode;
  g.created_us = clock_.now_us();
  // The new uuid is an offer for the publication's id. The answer carries the id that counts,
  // which is why that one is returned.
  auto started = store_.start_draft(owner, vault_id, new_uuid(), g);
  if (!started) throw not_found(texts::kVaultNotFound);
  remove_all(started->removed_keys);
  return started->publication_id;
}

// Hands out a snapshot: later store changes don't show in it, so callers that change the draft
// must read again. A vault with a live publication but no draft is a conflict here, not a missing
// vault.
PublicationGeneration Publications::draft(const std::string& owner, const std::string& vault_id) {
  if (!is_uuid(vault_id) || !meta_.get_vault(owner, vault_id)) throw not_found(texts::kVaultNotFound);
  auto s = store_.publication_of(owner, vault_id);
  if (!s || !s->draft) throw no_draft();
  return *s->draft;
}

// Streams the payload through the server into an object of its own, then records it in the draft.
// The version returned is what complete expects as version_id.
std::string Publications::upload_payload(const std::string& owner, const std::string& vault_id,
                                         const BodySource& body) {
  const PublicationGeneration g = draft(owner, vault_id);
  const auto s = store_.publication_of(owner, vault_id);
  const std::string version = new_uuid();
  // The version makes the key unique to this upload, so a second or broken upload can't overwrite
  // the object the draft now names.
  const std::string key = generation_prefix(s->id, g.id) + "/payload_" + version;
  ObjectUpload up(objects_, key, max_upload_);
  up.receive(body);
  const std::string sha = up.commit();
  // The answer has three forms: nothing when g is no longer the draft, an empty string when no
  // object was recorded before, or else the key this upload replaced.
  const std::optional<std::string> previous = record_or_drop(objects_, key, [&] {
    return store_.set_draft_upload(owner, vault_id, g.id, "", version, sha, key, static_cast<std::int64_t>(up.size()));
  });
  if (!previous) {
    // The draft was published, replaced or withdrawn while the body arrived.
    objects_.remove(key);
    throw no_draft();
  }
  // The row names the new object by now, so the old one can go.
  if (!previous->empty()) objects_.remove(*previous);
  return version;
}

// Browser uploads get a key without a version, such as "publications/p/g/payload" or
// "publications/p/g/files/f", because the address is handed out before anything is sent. Pinning
// later tells one upload to this key from the next.
std::string Publications::direct_key(const std::string& owner, const std::string& vault_id,
                                     const std::string& file_id) {
  const PublicationGeneration g = draft(owner, vault_id);
  const auto s = store_.publication_of(owner, vault_id);
  return generation_prefix(s->id, g.id) + (file_id.empty() ? std::string("/payload") : "/files/" + file_id);
}

// Fixes one upload under the shared key first and checks second, so the bytes hashed are those of
// the key it returns even if the browser uploads again.
Publications::CheckedUpload Publications::pin_and_check(const std::string& owner, const std::string& vault_id,
                                                        const std::string& file_id, const std::string& version_id,
                                                        std::int64_t declared_size, const std::string& checksum) {
  const std::string key = direct_key(owner, vault_id, file_id);
  const auto pinned = objects_.pin_upload(key, version_id);
  if (!pinned) {
    throw DomainError(ErrorKind::conflict, "Nothing has been uploaded for this publication yet", "upload_missing");
  }
  // -1, which complete passes for the payload, allows any size up to max_upload_. 0 is a real size
  // and demands an empty object.
  const SizeRule rule = declared_size < 0 ? SizeRule::up_to(max_upload_) : SizeRule::exactly(declared_size);
  const StoredCheck stored = check_stored(pinned->reader.get(), rule, checksum);
  // A wrong size is dropped before the throw below ends the call. Other faults are refused without
  // this step.
  if (stored.fault == StoredFault::size) drop_wrong_size(objects_, *pinned);
  if (stored.fault) throw stored_refusal(*stored.fault, "init");
  return {pinned->key, stored.digest};
}

// The row gets the size and SHA-256 measured on the pinned object, not the caller's figures. When
// the store answers nothing, g is no longer the draft.
void Publications::pin_direct_upload(const std::string& owner, const std::string& vault_id,
                                     const PublicationGeneration& g, const std::string& file_id,
                                     const std::string& version_id, std::int64_t declared_size,
                                     const std::string& checksum) {
  const CheckedUpload up = pin_and_check(owner, vault_id, file_id, version_id, declared_size, checksum);
  if (!store_.set_draft_upload(owner, vault_id, g.id, file_id, pinned_version(up.key), up.digest.sha256, up.key,
                               static_cast<std::int64_t>(up.digest.size))) {
    throw no_draft();
  }
}

// Nothing means that the caller must send the bytes through upload_payload or upload_file. That
// answer comes before the draft is looked up, so it says nothing about whether the vault or file
// exists.
std::optional<UploadAddress> Publications::upload_address(const std::string& owner, const std::string& vault_id,
                                                          const std::string& file_id, const std::string& content_type) {
  // The payload has no length given before it is sent, and a signed address
  // cannot bound one: it goes through the API, which counts it.
  if (!objects_.direct_transfers() || file_id.empty()) return std::nullopt;
  const PublicationGeneration g = draft(owner, vault_id);
  // The file must have been registered by init_file, since the address is made for the size
  // recorded there.
  for (const auto& f : g.files) {
    if (f.id == file_id) {
      return objects_.upload_address(direct_key(owner, vault_id, file_id), content_type,
                                     static_cast<std::uint64_t>(f.size_bytes));
    }
  }
  throw file_not_found();
}

// Nothing means the store gives no addresses and the public_ methods must serve the bytes; the
// publication hasn't been checked then. "payload" and "logo" can't clash with a file id, as
// init_file gives files uuids.
std::optional<std::string> Publications::public_address(const std::string& publication_id, const std::string& what) {
  if (!objects_.direct_transfers()) return std::nullopt;
  const PublicationState s = public_view(publication_id);
  if (what == "payload") return objects_.download_address(*s.live->payload_key, kPublicationMediaType, "");
  if (what == "logo") {
    if (s.live->branding_mode != "custom") throw not_found("No logo");
    // The logo is the owner's current one, not a copy kept with the generation, so a new logo
    // shows on maps published earlier.
    const BrandRecord b = store_.brand(s.owner_id);
    if (!b.logo_key) throw not_found("No logo");
    return objects_.download_address(*b.logo_key, b.logo_content_type.value_or("application/octet-stream"), "");
  }
  for (const auto& f : s.live->files) {
    if (f.id == what) return objects_.download_address(*f.object_key, f.content_type, f.name);
  }
  throw file_not_found();
}

// Works in a fixed order: pin a direct upload if needed, match the version, hash the stored
// payload, require each file to be complete, then swap. A refusal before the swap leaves the live
// generation as it was.
void Publications::complete(const std::string& owner, const std::string& vault_id, const std::string& version_id,
                            const std::string& checksum) {
  validate::sha256_hex("checksum_sha256", checksum);
  PublicationGeneration g = draft(owner, vault_id);
  // A browser's upload straight to the store: pin the one named (or the
  // latest), also when it replaces one pinned before.
  if (objects_.direct_transfers() &&
      (!g.payload_key || (!version_id.empty() && version_id != g.payload_version.value_or("")))) {
    pin_direct_upload(owner, vault_id, g, "", version_id, -1, checksum);
    // g is a snapshot from before the pin, so its payload key, version and size have to be read
    // again for the checks below.
    g = draft(owner, vault_id);
  }
  if (!g.payload_key || !g.payload_version) {
    throw DomainError(ErrorKind::conflict, "Nothing has been uploaded for this publication yet", "upload_missing");
  }
  // An empty version_id accepts whichever upload the draft names now; the checksum still has to
  // match.
  if (!version_id.empty() && version_id != *g.payload_version) {
    throw DomainError(ErrorKind::conflict, "The upload version does not match the stored upload", "version_mismatch");
  }
  const auto payload = objects_.open(*g.payload_key);
  const StoredCheck stored = check_stored(payload.get(), SizeRule::exactly(g.payload_size), checksum);
  if (stored.fault) throw stored_refusal(*stored.fault, "init");
  // Files are completed one by one through complete_file. A single open one holds back the whole
  // publication; a draft without files passes.
  for (const auto& f : g.files) {
    if (!f.complete) {
      throw DomainError(ErrorKind::conflict, "A file of this publication is not complete", "attachment_incomplete");
    }
  }
  // Only the payload just checked goes live: one that replaced it meanwhile
  // waits for its own completion.
  auto replaced = store_.publish_draft(owner, vault_id, g.id, *g.payload_key, clock_.now_us());
  // No answer can mean two things, so the state is read again: if the same draft is still there,
  // its payload key has changed since the check, otherwise the draft itself is gone.
  if (!replaced) {
    const auto now = store_.publication_of(owner, vault_id);
    if (now && now->draft && now->draft->id == g.id) {
      throw DomainError(ErrorKind::conflict, "A newer upload replaced this one", "version_mismatch");
    }
    throw no_draft();
  }
  // These objects are removed after the swap, so readers aren't sent to them by the live row.
  remove_all(*replaced);
}

// Registers a file and returns its id; the bytes follow by upload_file or a signed address. The
// size given here is binding for both.
std::string Publications::init_file(const std::string& owner, const std::string& vault_id,
                                    const PublishedFileInput& in) {
  validate::plain_text("name", in.name, kMaxName, false);
  if (!is_valid_utf8(in.name)) throw bad_request("name must be UTF-8");
  validate::plain_text("content_type", in.content_type, kMaxContentType, false);
  if (in.content_type.find('/') == std::string::npos) throw bad_request("content_type must be a media type");
  // Must come before the cast below: -1 would turn into 18446744073709551615 and be reported as
  // too large. Zero is allowed, so an empty file can be published.
  if (in.size < 0) throw bad_request("size must not be negative");
  if (static_cast<std::uint64_t>(in.size) > max_upload_) {
    throw DomainError(ErrorKind::too_large, "The file is larger than this server accepts", "too_large");
  }
  validate::node_id(in.node_id);
  validate::node_id(in.source_attachment_id);
  const PublicationGeneration g = draft(owner, vault_id);
  if (!g.include_attachments) throw bad_request("This publication does not include files");
  PublicationFileRecord f;
  f.id = new_uuid();
  f.generation_id = g.id;
  f.source_attachment_id = in.source_attachment_id;
  f.node_id = in.node_id;
  f.name = in.name;
  f.content_type = in.content_type;
  f.size_bytes = in.size;
  f.created_us = clock_.now_us();
  // The draft can vanish between the read above and this write, so the store's refusal is reported
  // as no draft.
  if (!store_.add_draft_file(owner, vault_id, f)) throw no_draft();
  return f.id;
}

// Like upload_payload, but for a registered file whose length is known, so a body of another
// length is refused.
std::string Publications::upload_file(const std::string& owner, const std::string& vault_id, const std::string& file_id,
                                      const BodySource& body) {
  if (!is_uuid(file_id)) throw file_not_found();
  const PublicationGeneration g = draft(owner, vault_id);
  const PublicationFileRecord* f = nullptr;
  for (const auto& x : g.files) {
    // f points into g.files, so g must stay unchanged while f is in use.
    if (x.id == file_id) f = &x;
  }
  if (!f) throw file_not_found();
  // A completed file is closed to new bytes, since its checksum has already been confirmed.
  if (f->complete) throw DomainError(ErrorKind::conflict, "This file is already complete", "attachment_complete");
  const auto s = store_.publication_of(owner, vault_id);
  const std::string version = new_uuid();
  const std::string key = generation_prefix(s->id, g.id) + "/files/" + file_id + "_" + version;
  const auto declared = static_cast<std::uint64_t>(f->size_bytes);
  ObjectUpload up(objects_, key, declared);
  up.receive_exactly(body, declared, "init");
  const std::string sha = up.commit();
  const std::optional<std::string> previous = record_or_drop(objects_, key, [&] {
    return store_.set_draft_upload(owner, vault_id, g.id, file_id, version, sha, key, f->size_bytes);
  });
  // The draft has moved on and no row names the new object, so it is removed here.
  if (!previous) {
    objects_.remove(key);
    throw DomainError(ErrorKind::conflict, "This file is no longer part of a publish under way", "no_draft");
  }
  if (!previous->empty()) objects_.remove(*previous);
  return version;
}

// Confirms one file of the draft. Bytes that came through the server are hashed against the
// recorded upload; a browser's direct upload is pinned, checked and recorded in one step.
void Publications::complete_file(const std::string& owner, const std::string& vault_id, const std::string& file_id,
                                 const std::string& version_id, const std::string& checksum) {
  validate::sha256_hex("checksum_sha256", checksum);
  if (!is_uuid(file_id)) throw file_not_found();
  PublicationGeneration g = draft(owner, vault_id);
  const PublicationFileRecord* f = nullptr;
  for (const auto& x : g.files) {
    if (x.id == file_id) f = &x;
  }
  if (!f) throw file_not_found();
  // Repeating a completion succeeds without another check, so a client that lost the answer can
  // just ask again.
  if (f->complete) return;
  if (objects_.direct_transfers() &&
      (!f->object_key || (!version_id.empty() && version_id != f->upload_version.value_or("")))) {
    // A browser's upload straight to the store. One compare-and-set: of two
    // completions at once, only one whose file is still as it was read
    // names its version; a second one of the same upload agrees.
    const CheckedUpload up = pin_and_check(owner, vault_id, file_id, version_id, f->size_bytes, checksum);
    // f->object_key is the expected old value, empty if nothing was recorded. Another completion
    // in between changes it and makes this call fail.
    if (store_.complete_draft_file_upload(owner, vault_id, g.id, file_id, f->object_key, pinned_version(up.key),
                                          up.digest.sha256, up.key)) {
      return;
    }
    // Sorts out the lost race: a changed draft is an error, the same pinned key already complete
    // is success, and anything else is a newer upload.
    const auto now = store_.publication_of(owner, vault_id);
    if (!now || !now->draft || now->draft->id != g.id) throw no_draft();
    for (const auto& x : now->draft->files) {
      if (x.id == file_id && x.complete && x.object_key == up.key) return;
    }
    throw DomainError(ErrorKind::conflict, "A newer upload replaced this one", "version_mismatch");
  }
  if (!f->object_key || !f->upload_version) {
    throw DomainError(ErrorKind::conflict, "Nothing has been uploaded for this file yet", "upload_missing");
  }
  if (!version_id.empty() && version_id != *f->upload_version) {
    throw DomainError(ErrorKind::conflict, "The upload version does not match the stored upload", "version_mismatch");
  }
  const auto reader = objects_.open(*f->object_key);
  const StoredCheck stored = check_stored(reader.get(), SizeRule::exactly(f->size_bytes), checksum);
  if (stored.fault) throw stored_refusal(*stored.fault, "init");
  // Naming the version ties the mark to the bytes just hashed; an upload recorded during the check
  // makes it fail.
  if (!store_.mark_draft_file_complete(owner, vault_id, g.id, file_id, *f->upload_version)) {
    throw DomainError(ErrorKind::conflict, "A newer upload replaced this one", "version_mismatch");
  }
}

// Rows go before objects, so new readers are told "not published" rather than meeting a missing
// object.
void Publications::unpublish(const std::string& owner, const std::string& vault_id) {
  if (!is_uuid(vault_id) || !meta_.get_vault(owner, vault_id)) throw not_found(texts::kVaultNotFound);
  auto keys = store_.delete_publication(owner, vault_id);
  if (!keys) throw not_published();
  remove_all(*keys);
}

// The gate for readers. A malformed id, an unknown one and a publication still in draft get the
// same answer. The state returned may hold a draft as well, so reader code must keep to live.
PublicationState Publications::public_view(const std::string& publication_id) {
  if (!is_uuid(publication_id)) throw public_gone();
  auto s = store_.publication_by_id(publication_id);
  if (!s || !s->live) throw public_gone();
  return *s;
}

StoredObject Publications::public_payload(const std::string& publication_id) {
  const PublicationState s = public_view(publication_id);
  auto reader = objects_.open(*s.live->payload_key);
  // The row promises an object, so failing to open it is a storage error and not a missing
  // publication.
  if (!reader) throw storage_error();
  return {std::move(reader), "publication.json"};
}

// Looks the id up among the live generation's files, so a file of a draft or of another
// publication isn't found.
PublicFile Publications::public_file(const std::string& publication_id, const std::string& file_id) {
  const PublicationState s = public_view(publication_id);
  for (const auto& f : s.live->files) {
    if (f.id != file_id) continue;
    auto reader = objects_.open(*f.object_key);
    if (!reader) throw storage_error();
    return {{std::move(reader), f.name}, f.content_type};
  }
  throw file_not_found();
}

PublicFile Publications::public_logo(const std::string& publication_id) {
  const PublicationState s = public_view(publication_id);
  // The branding test belongs here because logo() has none: owners can fetch their logo whatever
  // branding a publication uses.
  if (s.live->branding_mode != "custom") throw not_found("No logo");
  return logo(s.owner_id);
}

BrandRecord Publications::brand(const std::string& user_id) { return store_.brand(user_id); }

void Publications::set_tagline(const std::string& user_id, const std::string& tagline) {
  // Comes before the count, which decodes code points and so needs valid UTF-8.
  if (!is_valid_utf8(tagline)) throw bad_request("tagline must be UTF-8");
  std::size_t chars = 0;
  // next_code_point moves i forward by one whole character, so the loop itself steps only the
  // count: "é" is two bytes but counts once.
  for (std::size_t i = 0; i < tagline.size(); ++chars) next_code_point(tagline, i);
  if (chars > kMaxTaglineChars) throw bad_request("The tagline is longer than 80 characters", "tagline_too_long");
  // A UTF-8 character takes up to 4 bytes, so 80 characters fit in 320 and this limit can't refuse
  // a tagline that passed the count.
  validate::plain_text("tagline", tagline, kMaxTaglineChars * 4, true);
  store_.set_tagline(user_id, tagline);
}

// Checks size while streaming and type before commit, so a refused picture isn't committed. A key
// of its own leaves the current logo in place until the row changes.
void Publications::upload_logo(const std::string& user_id, const BodySource& body) {
  const std::string key = "brands/" + user_id + "/logo_" + new_uuid();
  std::string head;
  ObjectUpload up(objects_, key, max_upload_);
  body([&](std::string_view chunk) {
    // Tested before the chunk is written: 262144 bytes in all pass, one more is refused.
    if (up.size() + chunk.size() > kMaxLogoBytes) {
      throw DomainError(ErrorKind::too_large, "The logo is larger than 256 KB", "too_large");
    }
    // Gathers the first 16 bytes across chunks, as a chunk may be tiny: chunks of 5 and 20 bytes
    // give 5 + 11. The type test needs at most 12.
    if (head.size() < 16) head.append(chunk.substr(0, 16 - head.size()));
    up.write(chunk);
  });
  const auto type = sniff_logo_type(head);
  if (!type) throw bad_request("The logo must be a PNG, JPEG or WebP picture", "unsupported_media_type");
  up.commit();
  const std::optional<std::string> previous =
      record_or_drop(objects_, key, [&] { return store_.set_logo(user_id, key, *type); });
  // Here nothing means there was no earlier logo, unlike in the draft uploads, where it means a
  // refusal.
  if (previous) objects_.remove(*previous);
}

PublicFile Publications::logo(const std::string& user_id) {
  const BrandRecord b = store_.brand(user_id);
  if (!b.logo_key) throw not_found("No logo");
  auto reader = objects_.open(*b.logo_key);
  if (!reader) throw storage_error();
  return {{std::move(reader), "logo"}, b.logo_content_type.value_or("application/octet-stream")};
}

// The row is cleared before the object goes. Without a logo nothing happens, so deleting twice
// does no harm.
void Publications::delete_logo(const std::string& user_id) {
  if (auto previous = store_.clear_logo(user_id)) objects_.remove(*previous);
}

}  // namespace cbn::svc
