#pragma once
#include <exception>

#include "domain/errors.h"
#include "domain/vaults.h"
#include "http/api.h"

namespace cbn::svc::http {

// Feeds a streamed request body to the domain. A body cut short is an error,
// never a shorter upload.
inline BodySource body_source(const Body& reader) {
  return [&reader](const std::function<void(std::string_view)>& sink) {
    std::exception_ptr failure;
    const bool complete = reader([&](const char* data, std::size_t n) {
      try {
        sink(std::string_view(data, n));
        return true;
      } catch (...) {
        failure = std::current_exception();
        return false;
      }
    });
    if (failure) std::rethrow_exception(failure);
    if (!complete) throw bad_request("The upload was interrupted", "upload_interrupted");
  };
}

}  // namespace cbn::svc::http
