#pragma once
// Beast's HTTP/1.1 request parser, filling the request handlers take and
// counting header fields. Body bytes are appended to a buffer the
// connection names.
#include <boost/beast/http/basic_parser.hpp>
#include <cstddef>
#include <string>

#include "http/message.h"

namespace cbn::svc::http {

class RequestParser final : public boost::beast::http::basic_parser<true> {
 public:
  RequestParser(Req& req, std::size_t max_head_bytes, std::size_t max_fields);

  // Set when parsing stopped at a field beyond the count (reported as header_limit).
  bool too_many_fields() const { return too_many_fields_; }
  void body_into(std::string* sink) { sink_ = sink; }

 private:
  using error_code = boost::beast::error_code;
  using string_view = boost::beast::string_view;
  using field = boost::beast::http::field;
  using verb = boost::beast::http::verb;

  void on_request_impl(verb method, string_view method_str, string_view target, int version, error_code& ec) override;
  void on_response_impl(int, string_view, int, error_code&) override {}
  void on_field_impl(field name, string_view name_string, string_view value, error_code& ec) override;
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
  std::size_t on_body_impl(string_view body, error_code& ec) override;
  void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code& ec) override;
  void on_finish_impl(error_code&) override {}

  Req& req_;
  std::size_t max_fields_;
  std::size_t fields_ = 0;
  bool too_many_fields_ = false;
  std::string* sink_ = nullptr;
};

}  // namespace cbn::svc::http
