#pragma once
// gzip for the web app's text files when the browser takes it.
#include <optional>
#include <string>
#include <string_view>

namespace cbn::svc::http {

bool compressible(std::string_view content_type);
// Nothing when zlib fails.
std::optional<std::string> gzip(std::string_view data);

}  // namespace cbn::svc::http
