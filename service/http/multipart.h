#pragma once
// Reading a multipart/form-data body that is already in memory.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cbn::svc::http {

struct FormPart {
  std::string name;
  std::optional<std::string> filename;  // set for a file part
  std::string content_type;             // as declared; empty when none was
  std::string data;
};

// The boundary of a multipart/form-data Content-Type, or nothing when the
// type is another one or names no usable boundary.
std::optional<std::string> form_boundary(std::string_view content_type);

// Throws DomainError(bad_request) for a body that is not a well-formed form
// with that boundary, or that has more than max_parts parts.
std::vector<FormPart> parse_form(std::string_view body, const std::string& boundary, std::size_t max_parts);

}  // namespace cbn::svc::http
