#pragma once
// The origin that share, public and embed addresses begin with.
#include <string>

#include "http/message.h"

namespace cbn::svc::http {

// The configured public URL alone when there is one. Without it, the
// address this request reached: its Host, and https when a trusted proxy
// says so (the connection drops forwarded headers from anyone else).
std::string link_origin(const Req& req, const std::string& public_url);

}  // namespace cbn::svc::http
