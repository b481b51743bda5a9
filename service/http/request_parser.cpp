/*
 * Takes Beast's parse callbacks and copies the start line, fields and body bytes into strings of
 * their own, as the views passed in last only for the call. The Req is held by reference and must
 * outlive the parser. body_into has to be called before body bytes arrive, or they are consumed
 * and dropped.
 */
#include "http/request_parser.h"

#include <boost/beast/http/error.hpp>
#include <limits>

namespace cbn::svc::http {

namespace beast_http = boost::beast::http;

RequestParser::RequestParser(Req& req, std::size_t max_head_bytes, std::size_t max_fields)
    : req_(req), max_fields_(max_fields) {
  // Beast takes this limit as 32 bits, so max_head_bytes must fit in them.
  header_limit(static_cast<std::uint32_t>(max_head_bytes));
  // The service applies its own limits per route. (Beast 1.74 compares a
  // length with an empty limit as larger, so "none" would refuse every body.)
  body_limit(std::numeric_limits<std::uint64_t>::max());
}

void RequestParser::on_request_impl(verb, string_view method_str, string_view target, int version, error_code&) {
  req_.method.assign(method_str.data(), method_str.size());
  req_.target.assign(target.data(), target.size());
  // A version other than 1.0 is recorded as 1.1.
  req_.version = version == 10 ? 10 : 11;
}

void RequestParser::on_field_impl(field, string_view name_string, string_view value, error_code& ec) {
  // Counted before the test: with a limit of 100, the 101st field stops the parse. The flag tells
  // this apart from an oversized head, which reports the same error code.
  if (++fields_ > max_fields_) {
    too_many_fields_ = true;
    ec = beast_http::error::header_limit;
    return;
  }
  req_.headers.emplace(std::string(name_string.data(), name_string.size()), std::string(value.data(), value.size()));
}

std::size_t RequestParser::on_body_impl(string_view body, error_code&) {
  if (sink_) sink_->append(body.data(), body.size());
  return body.size();
}

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code&) {
  if (sink_) sink_->append(body.data(), body.size());
  return body.size();
}

}  // namespace cbn::svc::http
