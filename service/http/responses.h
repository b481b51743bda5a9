#pragma once
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "domain/errors.h"
#include "domain/object_upload.h"

namespace cbn::svc::http {

void send_json(httplib::Response& res, const nlohmann::json& body, int status = 200);
void send_json_text(httplib::Response& res, std::string body, int status = 200);
// A shared, already encoded body, sent without copying it: the connection
// finds this provider by its type and writes the string itself.
struct SharedBody {
  std::shared_ptr<const std::string> body;
  bool operator()(std::size_t offset, std::size_t length, httplib::DataSink& sink) const {
    return sink.write(body->data() + offset, length);
  }
};
void send_shared_json(httplib::Response& res, std::shared_ptr<const std::string> body);
void send_no_content(httplib::Response& res);
void send_error(httplib::Response& res, int status, const std::string& message, const std::string& code = {});
void send_domain_error(httplib::Response& res, const DomainError& e);
// Streams stored bytes as a download that a browser never renders inline.
void send_download(httplib::Response& res, StoredObject object);

}  // namespace cbn::svc::http
