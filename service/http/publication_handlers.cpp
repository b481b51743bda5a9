// Publication and brand: the owner's road under /api and the public reads
// under /publish, which need no token.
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
// One constant for the upload header, the requested upload address and the type the payload is
// served with, so the three cannot drift apart.
constexpr const char* kPublicationType = "application/vnd.cobaltnest.publication+json";

std::string publication_api(const std::string& vault_id) { return "/api/mindmaps/" + vault_id + "/publication"; }

// Published bytes are someone's plain files on our origin: never rendered
// here, never sniffed into something runnable.
void send_public(Res& res, PublicFile file, bool keep_type) {
  // Has to come first: the lines below adjust the headers of the answer it prepares.
  send_download(res, std::move(file.object));
  if (keep_type) {
    // set_header only adds, so without the erase an existing type would stay beside the new one.
    res.headers.erase("Content-Type");
    res.set_header("Content-Type", file.content_type);
  }
  // Should a browser open the bytes as a page, the sandbox stops scripts and forms, and
  // default-src 'none' stops it loading anything.
  res.set_header("Content-Security-Policy", "sandbox; default-src 'none'");
  res.set_header("Cache-Control", "no-store");
}

// Needs a state whose live generation is set, since it is followed without a check. The size adds
// the files to the payload: 1000 bytes with files of 200 and 300 gives 1500. A missing publish
// time becomes null, so the key is still there.
json owner_record(const std::string& origin, const PublicationState& s) {
  const PublicationGeneration& g = *s.live;
  std::int64_t bytes = g.payload_size;
  for (const auto& f : g.files) bytes += f.size_bytes;
  return {{"id", s.id},
          {"status", "available"},
          {"title", g.title},
          {"public_url", origin + "/p/" + s.id},
          {"embed_url", origin + "/embed/" + s.id},
          {"published_at", g.published_us ? json(rfc3339(*g.published_us)) : json(nullptr)},
          {"include_attachments", g.include_attachments},
          {"branding_mode", g.branding_mode},
          {"attachment_count", g.files.size()},
          {"size_bytes", bytes}};
}
}  // namespace

void Api::get_publication(const Req& req, Res& res) {
  const Principal p = auth(req);
  // The origin is worked out per request, as the public and embed links in the record must be
  // absolute.
  send_json(res, owner_record(link_origin(req, public_url_), publications_.get(p.user_id, req.matches[1])));
}

void Api::create_publication(const Req& req, Res& res) {
  const Principal p = auth(req);
  const json b = body(req);
  PublishInput in;
  // Title, attachments and branding may all be left out; attachments are then included.
  in.title = optional_string(b, "title").value_or("");
  in.include_attachments = optional_bool(b, "include_attachments").value_or(true);
  in.branding_mode = optional_string(b, "branding_mode").value_or("cobaltnest");
  const std::string vault_id = req.matches[1];
  // Creating comes before the upload address is asked for, so a refused publication throws before
  // any upload slot is offered. The slot gets both the address from publications_ and this API's
  // own upload path.
  const std::string id = publications_.create(p.user_id, vault_id, in);
  send_json(res,
            with_upload_slot({{"id", id}}, publications_.upload_address(p.user_id, vault_id, "", kPublicationType),
                             publication_api(vault_id) + "/upload", {{"Content-Type", kPublicationType}}),
            201);
}

// The payload is streamed from the reader, not read with body() as JSON. The version_id in the
// answer is what complete_publication accepts back.
void Api::upload_publication(const Req& req, Res& res, const Body& reader) {
  const Principal p = auth(req);
  send_json(res, {{"version_id", publications_.upload_payload(p.user_id, req.matches[1], body_source(reader))}});
}

void Api::complete_publication(const Req& req, Res& res) {
  const Principal p = auth(req);
  const json b = body(req);
  // The checksum is required, but version_id may be missing and is then passed as an empty string.
  publications_.complete(p.user_id, req.matches[1], optional_string(b, "version_id").value_or(""),
                         required_string(b, "checksum_sha256"));
  send_no_content(res);
}

void Api::delete_publication(const Req& req, Res& res) {
  const Principal p = auth(req);
  publications_.unpublish(p.user_id, req.matches[1]);
  send_no_content(res);
}

void Api::init_publication_attachment(const Req& req, Res& res) {
  const Principal p = auth(req);
  const json b = body(req);
  PublishedFileInput in;
  in.name = required_string(b, "name");
  in.content_type = optional_string(b, "content_type").value_or("application/octet-stream");
  // Zero is a valid size, so an empty file can be announced; only a missing size reaches the error
  // below.
  const auto size = optional_integer(b, "size", 0, std::numeric_limits<std::int64_t>::max());
  if (!size) throw bad_request("size is required");
  in.size = *size;
  // These two stay optional, so an absent id is passed on as absent and not as an empty one.
  in.node_id = optional_string(b, "node_id");
  in.source_attachment_id = optional_string(b, "source_attachment_id");
  const std::string vault_id = req.matches[1];
  // The new file's id is needed both for the upload address and for the path of the API upload, so
  // this call must come first.
  const std::string id = publications_.init_file(p.user_id, vault_id, in);
  send_json(
      res,
      with_upload_slot({{"attachment_id", id}}, publications_.upload_address(p.user_id, vault_id, id, in.content_type),
                       publication_api(vault_id) + "/attachments/" + id + "/upload"),
      201);
}

void Api::upload_publication_attachment(const Req& req, Res& res, const Body& reader) {
  const Principal p = auth(req);
  // Group 1 of the route is the mindmap and group 2 the file; the user id goes with them, as in
  // the other owner calls.
  send_json(
      res, {{"version_id", publications_.upload_file(p.user_id, req.matches[1], req.matches[2], body_source(reader))}});
}

void Api::complete_publication_attachment(const Req& req, Res& res) {
  const Principal p = auth(req);
  const json b = body(req);
  // Finishes one file under the same rules as complete_publication: checksum required, version_id
  // optional.
  publications_.complete_file(p.user_id, req.matches[1], req.matches[2], optional_string(b, "version_id").value_or(""),
                              required_string(b, "checksum_sha256"));
  send_no_content(res);
}

// Builds the public view without a token. It follows the live generation unchecked, like
// owner_record, so public_view has to return a state that has one. File links are paths under
// /publish and carry no origin, unlike the owner's public_url.
void Api::public_publication(const Req& req, Res& res) {
  const PublicationState s = publications_.public_view(req.matches[1]);
  const PublicationGeneration& g = *s.live;
  const std::string base = "/publish/" + s.id;
  json files = json::array();
  for (const auto& f : g.files) {
    files.push_back({{"id", f.id},
                     {"name", f.name},
                     {"content_type", f.content_type},
                     {"size_bytes", f.size_bytes},
                     {"node_id", f.node_id ? json(*f.node_id) : json(nullptr)},
                     {"download_url", base + "/files/" + f.id}});
  }
  // Tagline and logo start as null, so clients find both keys whatever the mode is.
  json branding = {{"mode", g.branding_mode}, {"tagline", nullptr}, {"logo_url", nullptr}};
  if (g.branding_mode == "custom") {
    // The brand is looked up by the publication's owner, as there is no signed-in user here, and
    // only when custom branding needs it. An empty tagline or a missing logo leaves its null in
    // place.
    const BrandRecord b = publications_.brand(s.owner_id);
    if (!b.tagline.empty()) branding["tagline"] = b.tagline;
    // Only a link is given out; the storage key itself stays on the server.
    if (b.logo_key) branding["logo_url"] = base + "/logo";
  }
  send_json(res, {{"id", s.id},
                  {"title", g.title},
                  {"download_url", publications_.public_address(s.id, "payload").value_or(base + "/payload")},
                  {"published_at", g.published_us ? json(rfc3339(*g.published_us)) : json(nullptr)},
                  {"attachments", files},
                  {"branding", branding}});
}

void Api::public_publication_payload(const Req& req, Res& res) {
  // With a direct address the client is redirected and the bytes do not pass through this server;
  // otherwise they are sent from here with the headers of send_public.
  if (auto direct = publications_.public_address(req.matches[1], "payload")) return send_redirect(res, *direct);
  send_public(res, {publications_.public_payload(req.matches[1]), kPublicationType}, true);
}

void Api::public_publication_file(const Req& req, Res& res) {
  if (auto direct = publications_.public_address(req.matches[1], req.matches[2])) return send_redirect(res, *direct);
  // Passing false leaves out the file's declared type, which came from the uploader. The payload
  // route can pass true because its type is the constant above.
  send_public(res, publications_.public_file(req.matches[1], req.matches[2]), false);
}

void Api::public_publication_logo(const Req& req, Res& res) {
  if (auto direct = publications_.public_address(req.matches[1], "logo")) return send_redirect(res, *direct);
  // The logo keeps its recorded type, so a page can show it as an image.
  send_public(res, publications_.public_logo(req.matches[1]), true);
}

void Api::get_brand(const Req& req, Res& res) {
  const Principal p = auth(req);
  const BrandRecord b = publications_.brand(p.user_id);
  // An empty stored tagline is shown as null, and of the logo only its presence is told.
  send_json(res,
            {{"tagline", b.tagline.empty() ? json(nullptr) : json(b.tagline)}, {"has_logo", b.logo_key.has_value()}});
}

void Api::patch_brand(const Req& req, Res& res) {
  const Principal p = auth(req);
  const json b = body(req);
  // Two layers of optional: a missing tagline leaves the outer one empty and is refused, while an
  // explicit null leaves only the inner one empty and clears the tagline by storing "".
  const auto tagline = nullable_string(b, "tagline");
  if (!tagline) throw bad_request("tagline is required");
  publications_.set_tagline(p.user_id, tagline->value_or(""));
  send_no_content(res);
}

void Api::get_brand_logo(const Req& req, Res& res) {
  const Principal p = auth(req);
  // Needs a token, yet goes through send_public to get the same sandbox and no-store headers as
  // the public logo.
  send_public(res, publications_.logo(p.user_id), true);
}

void Api::upload_brand_logo(const Req& req, Res& res, const Body& reader) {
  const Principal p = auth(req);
  // The image is streamed from the reader and no type is taken from the request here.
  publications_.upload_logo(p.user_id, body_source(reader));
  send_no_content(res);
}

void Api::delete_brand_logo(const Req& req, Res& res) {
  const Principal p = auth(req);
  // The user id alone names the logo, so a caller can remove only their own.
  publications_.delete_logo(p.user_id);
  send_no_content(res);
}

}  // namespace cbn::svc::http
