#pragma once
// A request and its answer as handlers see them: plain data that the
// connection fills from Beast's parser and writes back out itself. Nothing
// here reads or writes a socket.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <string_view>

namespace cbn::svc::http {

// Header names compare without regard to case, and a name may come more
// than once (a request with two Authorization headers is refused, not
// guessed at). Values of one name keep the order they came in.
struct HeaderNameLess {
  bool operator()(std::string_view a, std::string_view b) const;
  using is_transparent = void;
};
using Headers = std::multimap<std::string, std::string, HeaderNameLess>;
// Query parameters, names compared exactly.
using Params = std::multimap<std::string, std::string, std::less<>>;

struct Req {
  std::string method;
  std::string target;   // as sent, with the query
  int version = 11;     // 10 or 11
  std::string path;     // the target before "?", percent-decoded
  Params params;        // from the query, "+" read as a space
  std::smatch matches;  // the route pattern's groups over path
  Headers headers;
  std::string remote_addr;  // the peer, or the client a trusted proxy names
  std::string body;         // a body read whole; a streamed one comes through Body

  bool has_header(std::string_view name) const { return headers.find(name) != headers.end(); }
  // The index-th value of the name, "" when there is none.
  std::string header(std::string_view name, std::size_t index = 0) const;
  std::size_t header_count(std::string_view name) const { return headers.count(name); }
  bool has_param(std::string_view key) const { return params.find(key) != params.end(); }
  // The first value of the key, "" when there is none.
  std::string param(std::string_view key) const;
  bool is_multipart_form_data() const { return header("Content-Type").rfind("multipart/form-data", 0) == 0; }
};

// Splits req.target into path and params.
void parse_target(Req& req);

// Reads up to max bytes of an answer's body at offset into out; answers how
// many, 0 when the bytes cannot be read.
using ContentProvider = std::function<std::size_t(std::uint64_t offset, char* out, std::size_t max)>;

struct Res {
  int status = -1;  // -1 until a handler sets one; sent as 200
  Headers headers;
  // The body is one of: this string,
  std::string body;
  // an encoded body shared with a cache, sent without a copy,
  std::shared_ptr<const std::string> shared_body;
  // or bytes of this length read piece by piece as the client takes them.
  ContentProvider provider;
  std::uint64_t provided_length = 0;
  // The connection ends after this answer (the request's body is not read).
  bool close_connection = false;

  bool has_header(std::string_view name) const { return headers.find(name) != headers.end(); }
  std::string header(std::string_view name) const;
  // Adds a field; one whose name or value holds CR or LF is dropped, so no
  // value can end the head early.
  void set_header(std::string_view name, std::string_view value);
  // Sets the body and its one Content-Type.
  void set_content(std::string content, std::string_view content_type);
  void set_shared_content(std::shared_ptr<const std::string> content, std::string_view content_type);
  void set_provider(std::uint64_t length, std::string_view content_type, ContentProvider read);
  // Whether a body of any of the three kinds is set.
  bool has_content() const { return !body.empty() || shared_body || provider; }
  // The length of the body as it will be sent.
  std::uint64_t content_length() const;
};

// A streamed request body, read by a handler on its worker: each piece goes
// to the receiver as it arrives. False when the body ended early, stalled
// or was malformed.
using BodyReceiver = std::function<void(std::string_view piece)>;
using Body = std::function<bool(const BodyReceiver& receive)>;

}  // namespace cbn::svc::http
