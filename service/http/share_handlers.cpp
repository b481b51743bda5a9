// Share exports: the owner's road under /api and the recipient's reads under
// /share, which need no token and say nothing of the owner's other vaults.
#include <cstdio>

#include "domain/errors.h"
#include "http/api.h"
#include "http/body_source.h"
#include "http/json_body.h"
#include "http/link_origin.h"
#include "http/responses.h"
#include "http/transfer_slots.h"
#include "util/clock.h"

namespace cbn::svc::http {

using nlohmann::json;

namespace {
// Turns HTTP requests into calls on shares_ and its records into JSON. A share is built in three
// steps: create_share answers an id and an upload slot, upload_share passes the bytes on and
// answers a version_id, and complete_share closes it with a checksum. Files attached to a share go
// through the same three steps with an id of their own. The owner's handlers call auth first and
// hand the user's id to shares_ with the ids from the path, as no handler compares owners itself.
// The public handlers at the end work from the path's ids alone and prefer a direct address over
// sending the bytes through this server.
std::string shares_api(const std::string& vault_id) { return "/api/mindmaps/" + vault_id + "/shares"; }

// The false argument makes the parser return a discarded value instead of throwing, so unreadable
// stored text becomes {} and cannot fail the whole answer. Text that does parse is passed on
// whatever its type.
json meta_of(const std::string& text) {
  json meta = json::parse(text, nullptr, false);
  return meta.is_discarded() ? json::object() : meta;
}

// Tests for presence, not for zero: a stored 0 is still written as a time, and only an absent one
// becomes null.
json time_or_null(const std::optional<std::int64_t>& us) { return us ? json(rfc3339(*us)) : json(nullptr); }

// Absent and null both give "{}", while an array, string or number is refused. The object is
// parsed and written out again, so the result is not the client's exact text: spaces go and keys
// come out sorted, {"b": 1, "a": 2} becoming {"a":2,"b":1}.
std::string encryption_meta_text(const json& b) {
  auto it = b.find("encryption_meta");
  if (it == b.end() || it->is_null()) return "{}";
  if (!it->is_object()) throw bad_request("encryption_meta must be an object");
  return it->dump();
}

// These bytes were uploaded by a user but come from this service's origin, so the sandbox policy
// keeps a browser that opens them from running scripts or loading anything. With no-store, no
// cached copy outlives the share's expiry or revocation. A redirect to a direct address does not
// pass through here and carries neither header.
void send_sealed(Res& res, StoredObject object) {
  send_download(res, std::move(object));
  res.set_header("Content-Security-Policy", "sandbox; default-src 'none'");
  res.set_header("Cache-Control", "no-store");
}
}  // namespace

void Api::list_shares(const Req& req, Res& res) {
  const Principal p = auth(req);
  const std::string origin = link_origin(req, public_url_);
  json list = json::array();
  for (const auto& s : shares_.list(p.user_id, req.matches[1])) {
    // Status follows the complete flag alone, so a revoked or expired share can still read
    // "available"; clients must look at revoked and expires_at too. The link uses /shared/ because
    // StaticFiles answers 404 under /share, whereas /shared/ plus an id without a dot falls back
    // to index.html. The attachment count includes files that are not complete.
    list.push_back({{"id", s.id},
                    {"name", s.name},
                    {"scope", s.scope},
                    {"status", s.complete ? "available" : "pending"},
                    {"revoked", s.revoked},
                    {"share_url", origin + "/shared/" + s.id},
                    {"passphrase_hint", s.passphrase_hint ? json(*s.passphrase_hint) : json(nullptr)},
                    {"expires_at", time_or_null(s.expires_us)},
                    {"created_at", rfc3339(s.created_us)},
                    {"size_bytes", s.size_bytes},
                    {"include_attachments", s.include_attachments},
                    {"attachment_count", s.files.size()}});
  }
  send_json(res, list);
}

void Api::create_share(const Req& req, Res& res) {
  const Principal p = auth(req);
  const json b = body(req);
  ShareInput in;
  in.name = required_string(b, "name");
  in.scope = optional_string(b, "scope").value_or("map");
  in.include_attachments = optional_bool(b, "include_attachments").value_or(false);
  in.passphrase_hint = optional_string(b, "passphrase_hint");
  in.expires_at = optional_string(b, "expires_at");
  in.content_type = optional_string(b, "content_type").value_or("application/vnd.cobaltnest.share+json");
  // An absent size is stored as 0, so 0 means either an empty package or a size the client did not
  // tell.
  in.size_bytes = optional_integer(b, "size_bytes", 0, std::numeric_limits<std::int64_t>::max()).value_or(0);
  in.encryption_meta_json = encryption_meta_text(b);
  const std::string vault_id = req.matches[1];
  const ShareRecord s = shares_.create(p.user_id, vault_id, in);
  // The last argument is the upload path on this server: for vault v1 and share s1 it is
  // /api/mindmaps/v1/shares/s1/upload, the road that ends in upload_share.
  send_json(res,
            with_upload_slot({{"share_id", s.id}}, shares_.upload_address(s, ""),
                             shares_api(vault_id) + "/" + s.id + "/upload"),
            201);
}

// The body is not read as JSON here; the reader goes to shares_.upload through body_source, after
// auth has run. The client can send the answered version_id back to complete_share.
void Api::upload_share(const Req& req, Res& res, const Body& reader) {
  const Principal p = auth(req);
  send_json(res, {{"version_id", shares_.upload(p.user_id, req.matches[1], req.matches[2], "", body_source(reader))}});
}

// The owner's activity feed names the share as the owner named it. A
// notification that cannot be written never fails the share itself.
void Api::note_share_event(const std::string& user_id, const std::string& vault_id, const std::string& share_id,
                           const char* event_type) {
  // The pointer is set by attach_support; until then shares work as usual and no event is
  // recorded.
  if (!notifications_) return;
  try {
    std::string name;
    // The callers hold only ids, so the name is looked up in the vault's list. An id that is not
    // in the list leaves the name empty, and the event is still recorded.
    for (const auto& s : shares_.list(user_id, vault_id)) {
      if (s.id == share_id) name = s.name;
    }
    notifications_->record(user_id, event_type, "sharing", name);
  } catch (const std::exception& e) {
    // The change to the share is already made by now. Passing the error on would tell the client
    // that a finished step had failed and invite a repeat.
    std::fprintf(stderr, "error: recording a share notification: %s\n", e.what());
  }
}

void Api::complete_share(const Req& req, Res& res) {
  const Principal p = auth(req);
  const json b = body(req);
  // Completing comes before the notification, so a checksum or version that makes it throw leaves
  // no "share_created" in the feed. The checksum is required, the version_id is not.
  shares_.complete(p.user_id, req.matches[1], req.matches[2], "", optional_string(b, "version_id").value_or(""),
                   required_string(b, "checksum_sha256"));
  note_share_event(p.user_id, req.matches[1], req.matches[2], "share_created");
  send_no_content(res);
}

void Api::revoke_share(const Req& req, Res& res) {
  const Principal p = auth(req);
  body(req);  // none is needed, but a malformed one is refused like anywhere else
  // Revoking comes first for the same reason: if it throws, the feed announces nothing. The name
  // lookup that follows therefore runs on a share that is already revoked.
  shares_.revoke(p.user_id, req.matches[1], req.matches[2]);
  note_share_event(p.user_id, req.matches[1], req.matches[2], "share_revoked");
  send_no_content(res);
}

void Api::init_share_attachment(const Req& req, Res& res) {
  const Principal p = auth(req);
  const json b = body(req);
  ShareFileInput in;
  in.name = required_string(b, "name");
  in.content_type = optional_string(b, "content_type").value_or("application/octet-stream");
  in.size = optional_integer(b, "size", 0, std::numeric_limits<std::int64_t>::max()).value_or(0);
  in.node_id = optional_string(b, "node_id");
  in.source_attachment_id = optional_string(b, "source_attachment_id");
  in.encryption_meta_json = encryption_meta_text(b);
  const std::string vault_id = req.matches[1];
  const std::string share_id = req.matches[2];
  const std::string id = shares_.init_file(p.user_id, vault_id, share_id, in);
  // Only the new file's id is at hand, not a record as in create_share, so the address is asked
  // for with the user, vault and share ids as well. The file has to be registered by init_file
  // before this call.
  const auto direct = shares_.file_upload_address(p.user_id, vault_id, share_id, id);
  send_json(res,
            with_upload_slot({{"attachment_id", id}}, direct,
                             shares_api(vault_id) + "/" + share_id + "/attachments/" + id + "/upload"),
            201);
}

// Shares its upload call with upload_share; the third path id is what directs the bytes to the
// attachment instead of the share's own package.
void Api::upload_share_attachment(const Req& req, Res& res, const Body& reader) {
  const Principal p = auth(req);
  send_json(res, {{"version_id",
                   shares_.upload(p.user_id, req.matches[1], req.matches[2], req.matches[3], body_source(reader))}});
}

// Records no notification: the feed hears of a share once, from complete_share, and not for each
// file in it.
void Api::complete_share_attachment(const Req& req, Res& res) {
  const Principal p = auth(req);
  const json b = body(req);
  shares_.complete(p.user_id, req.matches[1], req.matches[2], req.matches[3],
                   optional_string(b, "version_id").value_or(""), required_string(b, "checksum_sha256"));
  send_no_content(res);
}

void Api::public_share(const Req& req, Res& res) {
  const ShareRecord s = shares_.public_share(req.matches[1]);
  const std::string base = "/share/" + s.id;
  json files = json::array();
  for (const auto& f : s.files) {
    // Files still waiting for their upload to be completed stay hidden from the recipient, so this
    // list can be shorter than the owner's attachment_count.
    if (!f.complete) continue;
    files.push_back({{"id", f.id},
                     {"name", f.name},
                     {"content_type", f.content_type},
                     {"node_id", f.node_id ? json(*f.node_id) : json(nullptr)},
                     // The id the shared map names the file by, so an import can move it.
                     {"source_attachment_id", f.source_attachment_id ? json(*f.source_attachment_id) : json(nullptr)},
                     {"size_bytes", f.size_bytes}});
  }
  // Without a direct address, download_url is a path on this server, such as /share/s1/content,
  // which public_share_content answers. The metadata is parsed again so that it arrives as nested
  // JSON and not as a quoted string.
  send_json(res, {{"id", s.id},
                  {"name", s.name},
                  {"scope", s.scope},
                  {"passphrase_hint", s.passphrase_hint ? json(*s.passphrase_hint) : json(nullptr)},
                  {"expires_at", time_or_null(s.expires_us)},
                  {"created_at", rfc3339(s.created_us)},
                  {"size_bytes", s.size_bytes},
                  {"download_url", shares_.public_package_address(s.id).value_or(base + "/content")},
                  {"encryption_meta", meta_of(s.encryption_meta_json)},
                  {"attachments", files}});
}

void Api::public_share_content(const Req& req, Res& res) {
  // The stored object is opened only when there is no direct address, so redirected downloads cost
  // this server no transfer.
  if (auto direct = shares_.public_package_address(req.matches[1])) return send_redirect(res, *direct);
  send_sealed(res, shares_.public_package(req.matches[1]));
}

void Api::public_share_attachment_download(const Req& req, Res& res) {
  // Answers a link and not the bytes. The record is fetched first, and its own ids build both the
  // direct address and the fallback path.
  const ShareFileRecord f = shares_.public_file_record(req.matches[1], req.matches[2]);
  const auto direct = shares_.public_file_address(f.share_id, f.id);
  send_json(res, {{"download_url", direct.value_or("/share/" + f.share_id + "/attachments/" + f.id + "/content")},
                  {"name", f.name},
                  {"content_type", f.content_type}});
}

void Api::public_share_attachment_content(const Req& req, Res& res) {
  if (auto direct = shares_.public_file_address(req.matches[1], req.matches[2])) return send_redirect(res, *direct);
  send_sealed(res, shares_.public_file(req.matches[1], req.matches[2]));
}

}  // namespace cbn::svc::http
