/*
 * Builds the ordered table that leads from method and path to a member function of Api or OidcApi.
 * Paths are written with readable placeholders, which p turns into regular expressions, and small
 * lambdas bind each member function to its object. The Server compiles the patterns once, when it
 * is constructed; for each request find_route then tries the rows in order and takes the first
 * whose method, literal prefix and whole path match. The matched segments reach the handler
 * through req.matches.
 */
#include "http/routes.h"

#include "http/responses.h"

namespace cbn::svc::http {

namespace {

// One or more characters up to the next slash, captured. An empty segment does not match, so
// "/api/mindmaps/" is not taken for a vault with an empty id.
constexpr const char* kId = "([^/]+)";

// Turns "/api/mindmaps/{id}/blob" into "/api/mindmaps/([^/]+)/blob". The name in the braces is for
// the reader only: handlers get segments by position, so "/api/mindmaps/7/shares/9/revoke" gives 7
// as group 1 and 9 as group 2. Reordering placeholders in a path therefore changes what its
// handler reads. Other text is copied unescaped, so a path with a dot or another special character
// would need escaping first.
std::string p(std::string path) {
  // "{x}" stands for one path segment.
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '{') {
      // Jumps to the closing brace, and the loop's ++i then steps past it. Each opening brace
      // needs its closing one: without it find returns npos, which ++i wraps to 0, and the scan
      // starts over.
      i = path.find('}', i);
      out += kId;
    } else {
      out += path[i];
    }
  }
  return out;
}

}  // namespace

// The returned handlers refer to api and oidc without owning them, so both objects must outlive
// the table and the Server that takes it over.
std::vector<Route> api_routes(Api& api, OidcApi& oidc) {
  using namespace std::placeholders;
  // The inner lambda keeps the member pointer by value and refers to the Api object itself, not to
  // anything local to h, so it stays valid after this function returns.
  auto h = [&api](void (Api::*fn)(const Req&, Res&)) {
    return [&api, fn](const Req& req, Res& res) {
      (api.*fn)(req, res);
    };
  };
  // For uploads: the extra Body lets the handler read the bytes while it runs. Server::plan looks
  // at this column before the plain handler, runs such routes on the stream pool and holds a
  // declared length against the upload limit instead of the JSON limit.
  auto s = [&api](void (Api::*fn)(const Req&, Res&, const Body&)) {
    return [&api, fn](const Req& req, Res& res, const Body& body) {
      (api.*fn)(req, res, body);
    };
  };
  // The same binding as h, for members of OidcApi.
  auto o = [&oidc](void (OidcApi::*fn)(const Req&, Res&)) {
    return [&oidc, fn](const Req& req, Res& res) {
      (oidc.*fn)(req, res);
    };
  };

  // Columns follow the order of Route: method, pattern, handler, streaming, takes_form,
  // waits_on_network. A row fills either handler or streaming and leaves the other as {}; trailing
  // columns left out keep their defaults. So "{}, false, true" marks a read that must go to a
  // worker, and a lone true after s(...) marks a route that accepts a form. As the first match
  // wins, a fixed path must stand before a placeholder that could take it: a new GET
  // "/api/mindmaps/recent" placed after "/api/mindmaps/{id}" would reach get_vault with the id
  // "recent". HEAD needs no rows, because Server::plan looks it up as GET, and OPTIONS is answered
  // before routing.
  std::vector<Route> routes{
      // Account and session.
      {"GET", p("/api/auth/salt"), h(&Api::salt), {}},
      {"POST", p("/api/auth/register"), h(&Api::register_user), {}},
      {"POST", p("/api/auth/login"), h(&Api::login), {}},
      {"POST", p("/api/auth/refresh"), h(&Api::refresh), {}},
      {"POST", p("/api/auth/logout"), h(&Api::log_out), {}},
      {"GET", p("/api/auth/profile"), h(&Api::get_profile), {}},
      {"PUT", p("/api/auth/profile"), h(&Api::put_profile), {}},
      {"DELETE", p("/api/auth/profile"), h(&Api::delete_profile), {}},
      {"GET", p("/api/auth/keys"), h(&Api::keys), {}},
      {"GET", p("/api/auth/settings"), h(&Api::get_settings), {}},
      {"PATCH", p("/api/auth/settings"), h(&Api::patch_settings), {}},
      {"GET", p("/api/auth/unlock-methods"), h(&Api::list_unlock_methods), {}},
      {"POST", p("/api/auth/unlock-methods"), h(&Api::register_unlock_method), {}},
      {"GET", p("/api/auth/unlock-methods/{method}"), h(&Api::get_unlock_method), {}},
      {"DELETE", p("/api/auth/unlock-methods/{method}"), h(&Api::revoke_unlock_method), {}},
      {"GET", p("/api/auth/rotation-manifest"), h(&Api::rotation_manifest), {}},
      {"POST", p("/api/auth/rotate-credentials"), h(&Api::rotate_credentials), {}},
      {"GET", p("/api/oidc/providers"), o(&OidcApi::providers), {}},
      {"GET", p("/api/oidc/{provider}/start"), o(&OidcApi::start), {}, false, true},
      // The desktop road carries the hash of the page's handoff verifier here:
      // the sign-in bridge adds return_to and takes no other query.
      {"GET", p("/api/oidc/{provider}/start/{challenge}"), o(&OidcApi::start), {}, false, true},
      {"GET", p("/api/oidc/{provider}/callback"), o(&OidcApi::callback), {}, false, true},
      {"POST", p("/api/oidc/handoff"), o(&OidcApi::handoff), {}},
      {"POST", p("/api/oidc/enrol"), o(&OidcApi::enrol), {}},
      {"GET", p("/api/auth/brand"), h(&Api::get_brand), {}},
      {"PATCH", p("/api/auth/brand"), h(&Api::patch_brand), {}},
      {"GET", p("/api/auth/brand/logo"), h(&Api::get_brand_logo), {}},
      {"POST", p("/api/auth/brand/logo"), {}, s(&Api::upload_brand_logo)},
      {"DELETE", p("/api/auth/brand/logo"), h(&Api::delete_brand_logo), {}},
      {"POST", p("/api/auth/feedback"), {}, s(&Api::submit_feedback), true},
      {"POST", p("/api/public/marketing/feedback"), h(&Api::submit_public_feedback), {}},

      // Vaults and versions ("my/storage" before the vault id would take it).
      {"GET", p("/api/mindmaps/my/storage"), h(&Api::storage), {}},
      {"GET", p("/api/mindmaps"), h(&Api::list_vaults), {}},
      {"POST", p("/api/mindmaps"), h(&Api::create_vault), {}},
      {"GET", p("/api/mindmaps/{id}"), h(&Api::get_vault), {}},
      {"PUT", p("/api/mindmaps/{id}"), h(&Api::update_vault), {}},
      {"DELETE", p("/api/mindmaps/{id}"), h(&Api::delete_vault), {}},
      {"POST", p("/api/mindmaps/{id}/upload"), {}, s(&Api::upload_blob)},
      {"GET", p("/api/mindmaps/{id}/blob"), h(&Api::download_blob), {}},
      {"PUT", p("/api/mindmaps/{id}/meta"), h(&Api::update_meta), {}},
      {"GET", p("/api/mindmaps/{id}/versions"), h(&Api::list_versions), {}},
      {"DELETE", p("/api/mindmaps/{id}/versions/{version}"), h(&Api::delete_version), {}},

      // Attachments.
      {"GET", p("/api/mindmaps/{id}/attachments"), h(&Api::list_attachments), {}},
      {"POST", p("/api/mindmaps/{id}/attachments/init"), h(&Api::init_attachment), {}},
      {"POST", p("/api/mindmaps/{id}/attachments/{aid}/upload"), {}, s(&Api::upload_attachment)},
      {"POST", p("/api/mindmaps/{id}/attachments/{aid}/complete"), h(&Api::complete_attachment), {}},
      {"POST", p("/api/mindmaps/{id}/attachments/{aid}/copy"), h(&Api::copy_attachment), {}},
      {"GET", p("/api/mindmaps/{id}/attachments/{aid}/download"), h(&Api::attachment_download), {}},
      {"GET", p("/api/mindmaps/{id}/attachments/{aid}/content"), h(&Api::attachment_content), {}},
      {"PATCH", p("/api/mindmaps/{id}/attachments/{aid}"), h(&Api::update_attachment_node), {}},
      {"DELETE", p("/api/mindmaps/{id}/attachments/{aid}"), h(&Api::delete_attachment), {}},

      // Share exports.
      {"GET", p("/api/mindmaps/{id}/shares"), h(&Api::list_shares), {}},
      {"POST", p("/api/mindmaps/{id}/shares"), h(&Api::create_share), {}},
      {"POST", p("/api/mindmaps/{id}/shares/{sid}/upload"), {}, s(&Api::upload_share)},
      {"POST", p("/api/mindmaps/{id}/shares/{sid}/complete"), h(&Api::complete_share), {}},
      {"POST", p("/api/mindmaps/{id}/shares/{sid}/revoke"), h(&Api::revoke_share), {}},
      {"POST", p("/api/mindmaps/{id}/shares/{sid}/attachments"), h(&Api::init_share_attachment), {}},
      {"POST", p("/api/mindmaps/{id}/shares/{sid}/attachments/{aid}/upload"), {}, s(&Api::upload_share_attachment)},
      {"POST", p("/api/mindmaps/{id}/shares/{sid}/attachments/{aid}/complete"), h(&Api::complete_share_attachment), {}},

      // Publication.
      {"GET", p("/api/mindmaps/{id}/publication"), h(&Api::get_publication), {}},
      {"POST", p("/api/mindmaps/{id}/publication"), h(&Api::create_publication), {}},
      {"POST", p("/api/mindmaps/{id}/publication/upload"), {}, s(&Api::upload_publication)},
      {"DELETE", p("/api/mindmaps/{id}/publication"), h(&Api::delete_publication), {}},
      {"POST", p("/api/mindmaps/{id}/publication/complete"), h(&Api::complete_publication), {}},
      {"POST", p("/api/mindmaps/{id}/publication/attachments"), h(&Api::init_publication_attachment), {}},
      {"POST",
       p("/api/mindmaps/{id}/publication/attachments/{aid}/upload"),
       {},
       s(&Api::upload_publication_attachment)},
      {"POST",
       p("/api/mindmaps/{id}/publication/attachments/{aid}/complete"),
       h(&Api::complete_publication_attachment),
       {}},

      // Support messages and notifications.
      {"GET", p("/api/messages"), h(&Api::list_threads), {}},
      {"POST", p("/api/messages"), h(&Api::create_thread), {}},
      {"GET", p("/api/messages/{thread}"), h(&Api::get_thread), {}},
      {"DELETE", p("/api/messages/{thread}"), h(&Api::delete_thread), {}},
      {"POST", p("/api/messages/{thread}/replies"), h(&Api::reply_thread), {}},
      {"GET", p("/api/public/admin-key"), h(&Api::admin_public_key), {}},
      {"GET", p("/api/notifications/summary"), h(&Api::notification_summary), {}},
      {"GET", p("/api/notifications/settings"), h(&Api::get_notification_settings), {}},
      {"PATCH", p("/api/notifications/settings"), h(&Api::patch_notification_settings), {}},
      {"GET", p("/api/notifications"), h(&Api::list_notifications), {}},
      {"POST", p("/api/notifications/mark-all-read"), h(&Api::mark_all_notifications_read), {}},
      {"PATCH", p("/api/notifications/{notification}/read"), h(&Api::mark_notification_read), {}},
      {"PATCH", p("/api/notifications/{notification}/saved"), h(&Api::mark_notification_saved), {}},
      {"PATCH", p("/api/notifications/{notification}/done"), h(&Api::mark_notification_done), {}},
      // The support team's side, with its own token (the support tool).
      {"GET", p("/api/support-admin/threads"), h(&Api::admin_list_threads), {}},
      {"GET", p("/api/support-admin/threads/{thread}"), h(&Api::admin_get_thread), {}},
      {"POST", p("/api/support-admin/threads/{thread}/replies"), h(&Api::admin_reply_thread), {}},

      // Public reads, outside the API root and without a token.
      {"GET", p("/share/{share}"), h(&Api::public_share), {}},
      {"GET", p("/share/{share}/content"), h(&Api::public_share_content), {}},
      {"GET", p("/share/{share}/attachments/{aid}/download"), h(&Api::public_share_attachment_download), {}},
      {"GET", p("/share/{share}/attachments/{aid}/content"), h(&Api::public_share_attachment_content), {}},
      {"GET", p("/publish/{publication}"), h(&Api::public_publication), {}},
      {"GET", p("/publish/{publication}/payload"), h(&Api::public_publication_payload), {}},
      {"GET", p("/publish/{publication}/files/{file}"), h(&Api::public_publication_file), {}},
      {"GET", p("/publish/{publication}/logo"), h(&Api::public_publication_logo), {}},
  };
  // The lobby's list, asked most of all, is answered from the loop when it can.
  for (auto& r : routes) {
    // Compares expanded patterns, so the path must be spelled as in its row above. If only one of
    // the two is changed, no row matches and the list simply runs without its first step. The
    // method test keeps the POST row of the same path out.
    if (r.method == "GET" && r.pattern == p("/api/mindmaps")) {
      // An addition to the row, not a replacement: list_vaults stays as the handler. Server::plan
      // uses this step only when the store waits on the network.
      r.loop_first = [&api](const Req& req, Res& res, const boost::asio::any_io_executor& loop,
                            std::function<void(bool)> done) {
        // The callback is handed on whole; this lambda neither calls it nor keeps a copy, so
        // reporting the outcome rests with list_vaults_first.
        api.list_vaults_first(req, res, loop, std::move(done));
      };
    }
  }
  return routes;
}

}  // namespace cbn::svc::http
