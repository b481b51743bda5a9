#pragma once
#include <exception>

#include "domain/errors.h"
#include "domain/object_upload.h"
#include "http/message.h"

namespace cbn::svc::http {

// Feeds a streamed request body to the domain. A body cut short is an error,
// never a shorter upload. After a refusal the rest of the body is still read
// and dropped, so that it is not taken for the next request on the
// connection.
inline BodySource body_source(const Body& reader) {
  return [&reader](const std::function<void(std::string_view)>& sink) {
    std::exception_ptr failure;
    const bool complete = reader([&](std::string_view piece) {
      if (failure) return;
      try {
        sink(piece);
      } catch (...) {
        failure = std::current_exception();
      }
    });
    if (failure) std::rethrow_exception(failure);
    if (!complete) throw bad_request("The upload was interrupted", "upload_interrupted");
  };
}

}  // namespace cbn::svc::http
