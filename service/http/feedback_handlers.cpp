/*
 * Turns two kinds of request into one FeedbackSubmission: a multipart form with files from an
 * authenticated user, and a JSON object of text fields with no user. Both paths call admit before
 * they read or parse the body, and submit only after their own checks have passed, so a form
 * refused halfway hands nothing on. Failures leave as exceptions; success is an answer without
 * content.
 */
#include <set>

#include "domain/errors.h"
#include "http/api.h"
#include "http/body_source.h"
#include "http/json_body.h"
#include "http/multipart.h"
#include "http/responses.h"

namespace cbn::svc::http {

namespace {

// Text parts beyond the known fields, and a few spare for framing.
constexpr std::size_t kMaxFormParts = 16;

// The form reader uses this as its filter and the JSON reader as its list of keys. A name added
// here also needs a branch in set_field, or its value is dropped silently.
const std::set<std::string> kTextFields = {"name", "email", "subject", "message", "page_url"};

void set_field(FeedbackSubmission& s, const std::string& key, std::string value) {
  if (key == "name") s.name = std::move(value);
  if (key == "email") s.email = std::move(value);
  if (key == "subject") s.subject = std::move(value);
  if (key == "message") s.message = std::move(value);
  if (key == "page_url") s.page_url = std::move(value);
}

DomainError form_too_large(const FeedbackLimits& l) {
  return DomainError(ErrorKind::too_large,
                     "The message is too large: at most " + std::to_string(l.max_files) + " files of " +
                         std::to_string(l.max_file_bytes / (1024 * 1024)) + " MB each",
                     "too_large");
}

}  // namespace

void Api::submit_feedback(const Req& req, Res& res, const Body& reader) {
  const Principal p = auth(req);
  const auto boundary = form_boundary(req.header("Content-Type"));
  if (!boundary) {
    throw DomainError(ErrorKind::unsupported_type, "Feedback is sent as a multipart form", "unsupported_media_type");
  }
  // Comes before the body is read, so a refusal thrown here spares holding up to cap bytes in
  // memory.
  feedback_.admit(p.user_id, req.remote_addr);

  // Read whole, up to what three full-size files need: the files are small
  // and the parts must all be checked before anything is stored.
  const std::size_t cap = feedback_.max_form_bytes();
  // A declared length over the cap is refused before reading. A body without the header gets past
  // this and is caught by the count below.
  if (req.has_header("Content-Length")) {
    try {
      if (std::stoull(req.header("Content-Length")) > cap) throw form_too_large(feedback_.limits());
    } catch (const std::logic_error&) {
      throw bad_request("The Content-Length header is not a number");
    }
  }
  std::string body;
  body_source(reader)([&](std::string_view chunk) {
    // Tested before the append, so body never grows past cap; exactly cap bytes still pass.
    if (body.size() + chunk.size() > cap) throw form_too_large(feedback_.limits());
    body.append(chunk);
  });

  FeedbackSubmission s;
  // Text fields met so far: a second "email" part is refused instead of overwriting the first.
  // Files may repeat, and parts with other names are ignored.
  std::set<std::string> seen;
  for (auto& part : parse_form(body, *boundary, kMaxFormParts)) {
    if (part.name == "files") {
      if (!part.filename) throw bad_request("Each files part must be a file");
      s.files.push_back({*part.filename, part.content_type, std::move(part.data)});
    } else if (kTextFields.count(part.name) != 0) {
      if (!seen.insert(part.name).second) throw bad_request(part.name + " is given twice");
      set_field(s, part.name, std::move(part.data));
    }
  }
  if (seen.count("message") == 0) throw bad_request("message is required");
  feedback_.submit(p.user_id, req.remote_addr, std::move(s));
  send_no_content(res);
}

void Api::submit_public_feedback(const Req& req, Res& res) {
  feedback_.admit(std::nullopt, req.remote_addr);
  const nlohmann::json b = body(req);
  FeedbackSubmission s;
  // An absent or null key becomes empty text, so whether message was sent has to be asked of the
  // JSON object afterwards.
  for (const auto& key : kTextFields) set_field(s, key, optional_string(b, key.c_str()).value_or(""));
  if (!b.contains("message")) throw bad_request("message is required");
  feedback_.submit(std::nullopt, req.remote_addr, std::move(s));
  send_no_content(res);
}

}  // namespace cbn::svc::http
