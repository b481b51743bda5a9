/*
 * Handles a vault's attachments over HTTP: it reads the route's captures and the JSON body, calls
 * attachments_ for the signed-in user and formats the records. A new file goes through init,
 * upload and complete, in that order; a download asks for an address first and then fetches the
 * content. In the routes, capture 1 is the vault and capture 2 the attachment.
 */
#include "domain/errors.h"
#include "http/api.h"
#include "http/body_source.h"
#include "http/json_body.h"
#include "http/representations.h"
#include "http/responses.h"
#include "http/transfer_slots.h"

namespace cbn::svc::http {

using nlohmann::json;

namespace {
// Addresses handed out for transfers; the API serves them itself.
std::string attachment_path(const std::string& vault_id, const std::string& attachment_id, const char* leaf) {
  // The path has no host, so the client resolves it against the server it called. For vault v1,
  // attachment a1 and leaf "upload" it gives /api/mindmaps/v1/attachments/a1/upload.
  return "/api/mindmaps/" + vault_id + "/attachments/" + attachment_id + "/" + leaf;
}
}  // namespace

void Api::list_attachments(const Req& req, Res& res) {
  const Principal p = auth(req);
  json list = json::array();
  for (const auto& a : attachments_.list(p.user_id, req.matches[1])) list.push_back(attachment_json(a));
  send_json(res, list);
}

void Api::init_attachment(const Req& req, Res& res) {
  const Principal p = auth(req);
  const json b = body(req);
  AttachmentInit in;
  in.name = required_string(b, "name");
  in.content_type = optional_string(b, "content_type").value_or("application/octet-stream");
  // Zero is within the bounds, so an empty file may be declared; only leaving the size out is
  // refused.
  const auto size = optional_integer(b, "size", 0, std::numeric_limits<std::int64_t>::max());
  if (!size) throw bad_request("size is required");
  in.size = *size;
  in.node_id = optional_string(b, "node_id");
  // Silence counts as encrypted: a client storing plain content has to send false.
  in.encrypted = optional_bool(b, "encrypted").value_or(true);
  // Null is treated like an absent field, while any other value that is not an object is refused.
  // The object is kept as JSON text and parsed again for attachment_download.
  if (auto it = b.find("encryption_meta"); it != b.end() && !it->is_null()) {
    if (!it->is_object()) throw bad_request("encryption_meta must be an object");
    in.encryption_meta_json = it->dump();
  }
  const std::string vault_id = req.matches[1];
  const AttachmentRecord a = attachments_.init(p.user_id, vault_id, in);
  send_json(res,
            with_upload_slot({{"attachment_id", a.id}}, attachments_.upload_address(a),
                             attachment_path(vault_id, a.id, "upload")),
            201);
}

// body_source keeps a reference to reader, so the body must be consumed within this call. A body
// cut short throws, and then no version_id is answered.
void Api::upload_attachment(const Req& req, Res& res, const Body& reader) {
  const Principal p = auth(req);
  const std::string version = attachments_.upload(p.user_id, req.matches[1], req.matches[2], body_source(reader));
  send_json(res, {{"version_id", version}});
}

// The checksum is required, but version_id may be left out and is then passed as an empty string.
void Api::complete_attachment(const Req& req, Res& res) {
  const Principal p = auth(req);
  const json b = body(req);
  const AttachmentRecord a =
      attachments_.complete(p.user_id, req.matches[1], req.matches[2], optional_string(b, "version_id").value_or(""),
                            required_string(b, "checksum_sha256"));
  send_json(res, attachment_json(a));
}

void Api::copy_attachment(const Req& req, Res& res) {
  const Principal p = auth(req);
  const json b = body(req);
  const AttachmentRecord a =
      attachments_.copy(p.user_id, req.matches[1], req.matches[2], optional_string(b, "node_id"));
  json out = attachment_json(a);
  send_json(res, out, 201);
}

void Api::attachment_download(const Req& req, Res& res) {
  const Principal p = auth(req);
  const std::string vault_id = req.matches[1];
  const AttachmentRecord a = attachments_.available(p.user_id, vault_id, req.matches[2]);
  // With exceptions turned off, text that does not parse, including empty text, yields a discarded
  // value. It is replaced by an empty object so that the download is still answered.
  json meta = json::parse(a.encryption_meta_json, nullptr, false);
  if (meta.is_discarded()) meta = json::object();
  // The service's own download address wins; without one, the client is sent to this API's content
  // route.
  send_json(res,
            {{"download_url", attachments_.download_address(a).value_or(attachment_path(vault_id, a.id, "content"))},
             {"content_type", a.content_type},
             {"name", a.name},
             {"size_bytes", a.size_bytes},
             {"encrypted", a.encrypted},
             {"encryption_meta", meta}});
}

void Api::attachment_content(const Req& req, Res& res) {
  const Principal p = auth(req);
  send_download(res, attachments_.content(p.user_id, req.matches[1], req.matches[2]));
}

void Api::update_attachment_node(const Req& req, Res& res) {
  const Principal p = auth(req);
  // A null node_id moves the file to the vault root; a body without it changes nothing.
  attachments_.set_node(p.user_id, req.matches[1], req.matches[2], nullable_string(body(req), "node_id"));
  // The answer is the same empty one whether or not the body named a node.
  send_no_content(res);
}

void Api::delete_attachment(const Req& req, Res& res) {
  const Principal p = auth(req);
  attachments_.remove(p.user_id, req.matches[1], req.matches[2]);
  send_no_content(res);
}

}  // namespace cbn::svc::http
