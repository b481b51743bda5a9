/*
 * Unlock methods of the signed-in user over HTTP: each handler first takes the caller from auth
 * and hands that user_id to unlock_methods_, so the user comes from auth and not from the path or
 * the body.
 */
#include "http/api.h"
#include "http/json_body.h"
#include "http/representations.h"
#include "http/responses.h"

namespace cbn::svc::http {

using nlohmann::json;

void Api::list_unlock_methods(const Req& req, Res& res) {
  const Principal p = auth(req);
  json list = json::array();
  for (const auto& m : unlock_methods_.list(p.user_id)) list.push_back(unlock_method_json(m));
  send_json(res, list);
}

void Api::register_unlock_method(const Req& req, Res& res) {
  const Principal p = auth(req);
  const json b = body(req);
  NewUnlockMethod in;
  in.id = required_string(b, "id");
  in.kind = required_string(b, "kind");
  // A body without a label still registers the method, with an empty label.
  in.label = optional_string(b, "label").value_or("");
  in.wrapped_master_key = required_string(b, "wrapped_master_key");
  unlock_methods_.add(p.user_id, in);
  send_no_content(res);
}

void Api::get_unlock_method(const Req& req, Res& res) {
  const Principal p = auth(req);
  send_json(res, {{"wrapped_master_key", unlock_methods_.wrapped_master_key(p.user_id, req.matches[1])}});
}

void Api::revoke_unlock_method(const Req& req, Res& res) {
  const Principal p = auth(req);
  unlock_methods_.revoke(p.user_id, req.matches[1]);
  send_no_content(res);
}

}  // namespace cbn::svc::http
