// The app's URL scheme: its own files. The page's calls come through the page
// channel (page_messages.cpp), not through here.
#include <memory>
#include <vector>

#include "lib/application_impl.h"
#include "lib/navigation_policy.h"
#include "lib/scheme_responses.h"

namespace cbn::desktop {

void Application::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<Application*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_own_address(uri)) {
    finish_text(request, 404, "text/plain", "not found");
    return;
  }
  self->serve_asset(request, webkit_uri_scheme_request_get_path(request));
}

void Application::serve_asset(WebKitURISchemeRequest* request, std::string_view path) {
  const AssetEntry* entry = context_.assets.resolve(path);
  auto contents = entry ? context_.assets.contents(*entry) : std::nullopt;
  if (!contents) {
    finish_text(request, 404, "text/plain", "not found");
    return;
  }
  // The bytes move into the GBytes, which frees them when WebKit is done.
  using Buffer = std::vector<std::uint8_t>;
  auto buffer = std::make_unique<Buffer>(std::move(*contents));
  const auto data = buffer->data();
  const auto size = buffer->size();
  GBytes* bytes = g_bytes_new_with_free_func(
      data, size, [](gpointer owned) { std::unique_ptr<Buffer>(static_cast<Buffer*>(owned)); }, buffer.release());
  // Content-hashed chunks never change under their name, so the page's module
  // preloads and imports share one fetch; everything else is asked afresh.
  const bool hashed = entry->key.starts_with("/assets/");
  finish_request(request, 200, content_type_for(entry->key), bytes, &content_policy_,
                 hashed ? "max-age=31536000, immutable" : "no-cache");
  g_bytes_unref(bytes);
}

}  // namespace cbn::desktop
