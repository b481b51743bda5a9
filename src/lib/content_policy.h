#pragma once
// The Content-Security-Policy of the app's own pages: scripts only from the
// app's own files, connections only to the app and the service origins.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cbn::desktop {

// "scheme://host[:port]" of an http or https address, lower-cased, default
// ports dropped; none for anything else (other schemes, user info, junk that
// could smuggle extra policy tokens).
std::optional<std::string> web_origin_of(std::string_view address);

std::string content_security_policy(std::span<const std::string> script_hashes,
                                    std::span<const std::string> service_origins);

}  // namespace cbn::desktop
