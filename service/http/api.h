/*
 * Gathers the HTTP handlers in one object that borrows the domain services and keeps little state
 * of its own. Handlers share one shape, a request in and a response filled; those for streamed
 * uploads also take a Body to pull pieces from. list_vaults_first is the exception: it reports
 * through done, where true lets the connection send the response and false makes it run the
 * ordinary work. Since the connection may run work on pool threads as well as on its loop,
 * per-request data belongs in locals, not in members.
 */
#pragma once
// Handlers: each parses and checks its request, calls the domain and answers.
#include <boost/asio/any_io_executor.hpp>
#include <functional>

#include "domain/accounts.h"
#include "domain/attachments.h"
#include "domain/feedback.h"
#include "domain/notifications.h"
#include "domain/publications.h"
#include "domain/shares.h"
#include "domain/support_messages.h"
#include "domain/unlock_methods.h"
#include "domain/vaults.h"
#include "http/list_cache.h"
#include "http/message.h"

namespace cbn::svc::http {

// The token of an "Authorization: Bearer" header, if the request has one.
std::optional<std::string> bearer_token(const Req& req);

class Api {
 public:
  // The services are kept as references and must outlive the Api. The initializers follow the
  // order in which the members are declared, which is the order C++ uses whatever is written here;
  // keep the two alike when adding a service.
  Api(Accounts& accounts, UnlockMethods& unlock_methods, Vaults& vaults, Attachments& attachments,
      Publications& publications, Shares& shares, Feedback& feedback, std::size_t max_json_bytes,
      std::string public_url = {})
      : accounts_(accounts),
        unlock_methods_(unlock_methods),
        vaults_(vaults),
        attachments_(attachments),
        publications_(publications),
        shares_(shares),
        feedback_(feedback),
        max_json_(max_json_bytes),
        public_url_(std::move(public_url)) {}

  // Account and session.
  void salt(const Req&, Res&);
  // This handler and the next three work without an access token: they take their credentials from
  // the JSON body.
  void register_user(const Req&, Res&);
  void login(const Req&, Res&);
  void refresh(const Req&, Res&);
  void log_out(const Req&, Res&);
  // From here to patch_settings each handler calls auth first and acts on the token's own user; no
  // user id is read from the request.
  void get_profile(const Req&, Res&);
  void put_profile(const Req&, Res&);
  void delete_profile(const Req&, Res&);
  void keys(const Req&, Res&);
  void get_settings(const Req&, Res&);
  void patch_settings(const Req&, Res&);

  // Remembered devices.
  void list_unlock_methods(const Req&, Res&);
  void register_unlock_method(const Req&, Res&);
  void get_unlock_method(const Req&, Res&);
  void revoke_unlock_method(const Req&, Res&);

  // Password change (rotation_handlers.cpp).
  void rotation_manifest(const Req&, Res&);
  void rotate_credentials(const Req&, Res&);

  // Vaults and versions.
  void list_vaults(const Req&, Res&);
  // On the loop: a list already encoded for the token's user at its
  // revision is answered there, the token looked up by the loop itself;
  // anything else goes on to list_vaults.
  void list_vaults_first(const Req&, Res&, const boost::asio::any_io_executor& loop, std::function<void(bool)> done);
  void get_vault(const Req&, Res&);
  void create_vault(const Req&, Res&);
  void update_vault(const Req&, Res&);
  void delete_vault(const Req&, Res&);
  // The body arrives through the last parameter while the handler runs and is not collected in
  // Req. Reading a piece blocks until the event loop has delivered it, so handlers of this shape
  // belong on a worker pool: on the loop's own thread they would wait for a read that the same
  // thread has to perform.
  void upload_blob(const Req&, Res&, const Body&);
  void download_blob(const Req&, Res&);
  void update_meta(const Req&, Res&);
  void storage(const Req&, Res&);
  void list_versions(const Req&, Res&);
  void delete_version(const Req&, Res&);

  // Attachments.
  void list_attachments(const Req&, Res&);
  // An attachment takes three requests: this one answers with an id and an upload slot, the upload
  // answers with a version_id, and complete_attachment takes the checksum and, optionally, that
  // version_id.
  void init_attachment(const Req&, Res&);
  void upload_attachment(const Req&, Res&, const Body&);
  void complete_attachment(const Req&, Res&);
  void copy_attachment(const Req&, Res&);
  void attachment_download(const Req&, Res&);
  // Serves the bytes at the address that attachment_download gives when the attachment service
  // supplies none of its own.
  void attachment_content(const Req&, Res&);
  void update_attachment_node(const Req&, Res&);
  void delete_attachment(const Req&, Res&);

  // Share exports.
  void list_shares(const Req&, Res&);
  void create_share(const Req&, Res&);
  void upload_share(const Req&, Res&, const Body&);
  void complete_share(const Req&, Res&);
  void revoke_share(const Req&, Res&);
  void init_share_attachment(const Req&, Res&);
  void upload_share_attachment(const Req&, Res&, const Body&);
  void complete_share_attachment(const Req&, Res&);
  void public_share(const Req&, Res&);
  void public_share_content(const Req&, Res&);
  void public_share_attachment_download(const Req&, Res&);
  void public_share_attachment_content(const Req&, Res&);

  // Publication and brand.
  void get_publication(const Req&, Res&);
  void create_publication(const Req&, Res&);
  void upload_publication(const Req&, Res&, const Body&);
  void complete_publication(const Req&, Res&);
  void delete_publication(const Req&, Res&);
  void init_publication_attachment(const Req&, Res&);
  void upload_publication_attachment(const Req&, Res&, const Body&);
  void complete_publication_attachment(const Req&, Res&);
  void public_publication(const Req&, Res&);
  void public_publication_payload(const Req&, Res&);
  void public_publication_file(const Req&, Res&);
  void public_publication_logo(const Req&, Res&);
  void get_brand(const Req&, Res&);
  void patch_brand(const Req&, Res&);
  void get_brand_logo(const Req&, Res&);
  void upload_brand_logo(const Req&, Res&, const Body&);
  void delete_brand_logo(const Req&, Res&);

  // Support messages and notifications (rows answer 501 until attached).
  void attach_support(SupportMessages& support, Notifications& notifications);
  void admin_public_key(const Req&, Res&);
  void list_threads(const Req&, Res&);
  void create_thread(const Req&, Res&);
  void get_thread(const Req&, Res&);
  void delete_thread(const Req&, Res&);
  void reply_thread(const Req&, Res&);
  void admin_list_threads(const Req&, Res&);
  void admin_get_thread(const Req&, Res&);
  void admin_reply_thread(const Req&, Res&);
  void notification_summary(const Req&, Res&);
  void list_notifications(const Req&, Res&);
  void mark_notification_read(const Req&, Res&);
  void mark_notification_saved(const Req&, Res&);
  void mark_notification_done(const Req&, Res&);
  void mark_all_notifications_read(const Req&, Res&);
  void get_notification_settings(const Req&, Res&);
  void patch_notification_settings(const Req&, Res&);
  // Feedback: signed in with files (a multipart form), or public.
  void submit_feedback(const Req&, Res&, const Body&);
  void submit_public_feedback(const Req&, Res&);

 private:
  // Handlers should come through this accessor and the next one, since the pointers behind them
  // are null until attached.
  SupportMessages& support();
  Notifications& notifications();
  void set_notification_flag(const Req&, Res&, NotificationFlag flag);
  void note_share_event(const std::string& user_id, const std::string& vault_id, const std::string& share_id,
                        const char* event_type);
  // Throws an unauthorized DomainError when the request carries no bearer token, so callers need
  // not test the result.
  Principal auth(const Req& req);
  // Parses the collected body as a JSON object with max_json_ as its limit. Streamed uploads do
  // not pass through here.
  nlohmann::json body(const Req& req) const;

  Accounts& accounts_;
  UnlockMethods& unlock_methods_;
  Vaults& vaults_;
  Attachments& attachments_;
  Publications& publications_;
  Shares& shares_;
  Feedback& feedback_;
  std::size_t max_json_;
  std::string public_url_;  // where share, public and embed addresses point; empty: as the request came
  // Kept as a member so that a list encoded for one request can answer later ones.
  ListCache list_cache_;
  // Pointers, unlike the services above, because they are attached after construction. The Api
  // does not own them.
  SupportMessages* support_ = nullptr;
  Notifications* notifications_ = nullptr;
};

}  // namespace cbn::svc::http
