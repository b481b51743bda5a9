#pragma once
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "domain/errors.h"
#include "domain/object_upload.h"
#include "http/message.h"

namespace cbn::svc::http {

void send_json(Res& res, const nlohmann::json& body, int status = 200);
void send_json_text(Res& res, std::string body, int status = 200);
// A shared, already encoded body, sent without copying it.
void send_shared_json(Res& res, std::shared_ptr<const std::string> body);
void send_no_content(Res& res);
void send_error(Res& res, int status, const std::string& message, const std::string& code = {});
void send_domain_error(Res& res, const DomainError& e);
// Streams stored bytes as a download that a browser never renders inline.
void send_download(Res& res, StoredObject object);

}  // namespace cbn::svc::http
