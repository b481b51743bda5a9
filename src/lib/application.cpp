#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <sys/random.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <utility>

#include "lib/command_errors.h"
#include "lib/content_policy.h"
#include "lib/framework.h"
#include "lib/page_bridge.h"
#include "lib/plugins.h"

namespace cbn::desktop {
namespace {

// Owns one GObject reference.
template <class T>
class GRef {
 public:
  GRef() = default;
  explicit GRef(T* object) : object_(object) {}
  static GRef retain(T* object) { return GRef(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }
  GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GRef& operator=(GRef&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  GRef(const GRef& other) : object_(other.object_ ? static_cast<T*>(g_object_ref(other.object_)) : nullptr) {}
  GRef& operator=(const GRef&) = delete;
  ~GRef() { reset(); }
  void reset() {
    if (object_) g_object_unref(object_);
    object_ = nullptr;
  }
  T* get() const { return object_; }

 private:
  T* object_ = nullptr;
};

constexpr const char* reason_for(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Internal Server Error";
  }
}

void finish_request(WebKitURISchemeRequest* request, int status, std::string_view content_type, GBytes* body,
                    const std::string* content_policy, std::string_view cache_control = "no-store") {
  GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  GRef<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason_for(status));
  webkit_uri_scheme_response_set_content_type(response.get(), std::string(content_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // With headers of its own the response takes its type from them, not from
  // set_content_type alone.
  soup_message_headers_append(headers, "Content-Type", std::string(content_type).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", cache_control.data());
  if (content_policy) soup_message_headers_append(headers, "Content-Security-Policy", content_policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_text(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string_view text,
                 const std::string* content_policy = nullptr) {
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  finish_request(request, status, content_type, bytes, content_policy);
  g_bytes_unref(bytes);
}

void finish_reply(WebKitURISchemeRequest* request, const Reply& reply) {
  finish_text(request, reply.ok ? 200 : 400, "application/json", reply.json);
}

std::string header_value(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return value ? value : "";
}

Headers all_headers(WebKitURISchemeRequest* request) {
  Headers out;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) return out;
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer data) {
        static_cast<Headers*>(data)->push_back({name, value});
      },
      &out);
  return out;
}

std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
  std::vector<std::uint8_t> body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);  // transfer full
  if (!stream) return body;
  GRef<GInputStream> owned(stream);
  guint8 chunk[64 * 1024];
  for (;;) {
    const gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) break;
    body.insert(body.end(), chunk, chunk + n);
  }
  return body;
}

std::string unescape(std::string_view text) {
  gchar* plain = g_uri_unescape_segment(text.data(), text.data() + text.size(), nullptr);
  std::string out = plain ? plain : "";
  g_free(plain);
  return out;
}

// 32 random bytes, hex; names the bridge of this run.
std::string random_token() {
  unsigned char bytes[32];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return "";  // no bridge calls rather than a guessable token
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

// A machine without a GPU render node draws GL in software (llvmpipe under
// Xvfb or a plain VM): compositing through it only costs time and memory.
bool has_gpu_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) {
    if (g_str_has_prefix(name, "renderD")) {
      const std::string path = std::string("/dev/dri/") + name;
      if (g_access(path.c_str(), R_OK | W_OK) == 0) found = true;
    }
  }
  g_dir_close(dir);
  return found;
}

bool is_own_address(std::string_view uri) { return uri.starts_with("cbn://app/") || uri == "cbn://app"; }

}  // namespace

struct Application::Impl {
  std::deque<CommandRequest> queue;
  bool running_command = false;
  bool app_page_loaded = false;
};

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::settings(HostSettings settings) {
  settings_ = std::move(settings);
  return *this;
}

std::unique_ptr<Application> AppBuilder::build(AppContext context, std::string& error) {
  std::unique_ptr<Application> app(new Application(std::move(context), std::move(settings_), std::move(plugins_), std::move(handler_)));
  for (const auto& plugin : app->plugins_) {
    if (auto failure = plugin->setup(*app)) {
      error = "plugin " + std::string(plugin->name()) + " failed to initialize: " + *failure;
      return nullptr;
    }
  }
  return app;
}

Application::Application(AppContext context, HostSettings settings, std::vector<std::unique_ptr<Plugin>> plugins,
                         CommandHandler handler)
    : context_(std::move(context)),
      settings_(std::move(settings)),
      plugins_(std::move(plugins)),
      handler_(std::move(handler)),
      impl_(std::make_unique<Impl>()) {}

Application::~Application() {
  if (gtk_app_) g_object_unref(gtk_app_);
}

int Application::run() {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    std::cerr << "error while running Cobaltnest desktop: cannot open display: " << (display ? display : "")
              << std::endl;
    return 101;
  }
  prepare_web_view(context_.windows.front());
  // One process per launch: no single-instance negotiation on the bus.
  gtk_app_ = gtk_application_new(context_.identity.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(gtk_app_, "activate", G_CALLBACK(+[](GtkApplication*, gpointer self) {
                     static_cast<Application*>(self)->activate();
                   }),
                   this);
  // The program's own arguments are not the toolkit's business.
  return g_application_run(G_APPLICATION(gtk_app_), 0, nullptr);
}

void Application::activate() {
  if (window_) return;
  for (const WindowConfig& config : context_.windows) create_main_window(config);
}

void Application::create_main_window(const WindowConfig& config) {
  GtkSettings* settings = gtk_settings_get_default();
  if (config.dark_theme && settings) g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);

  GtkWidget* window = gtk_application_window_new(gtk_app_);
  window_ = GTK_WINDOW(window);
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  if (config.centred) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window_, config.resizable);
  gtk_window_set_deletable(window_, config.closable);

  const auto icon = context_.window_icon;
  GBytes* icon_bytes = g_bytes_new_static(icon.data(), icon.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(icon_bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
  gtk_window_set_icon(window_, pixbuf);
  g_object_unref(pixbuf);
  g_bytes_unref(icon_bytes);

  char css[96];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%u,%u,%u,%.3f); }", config.background.red,
                config.background.green, config.background.blue, config.background.alpha / 255.0);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view_));
  g_object_unref(web_view_);  // the window holds it now
  gtk_widget_show_all(window);
}

// The web view is made, and starts loading the app, before the application
// registers and the window is built, so the web process starts meanwhile.
void Application::prepare_web_view(const WindowConfig& config) {
  // Web storage (localStorage, IndexedDB) lives under the application's own
  // data and cache folders.
  const std::string data_dir =
      std::string(g_get_user_data_dir()) + "/" + context_.identity.identifier + "/webview";
  const std::string cache_dir =
      std::string(g_get_user_cache_dir()) + "/" + context_.identity.identifier + "/webview";
  GRef<WebKitWebsiteDataManager> data_manager(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.c_str(),
                   "base-cache-directory", cache_dir.c_str(), nullptr)));
  GRef<WebKitWebContext> web_context(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(web_context.get(), scheme.c_str(), &Application::on_scheme_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  // The policy is fixed for the run: only the host's settings widen it.
  content_policy_ = content_security_policy(context_.script_hashes, settings_.connect_origins());

  GRef<WebKitUserContentManager> content(webkit_user_content_manager_new());
  bridge_token_ = random_token();
  const std::string bridge = page_bridge_script(bridge_token_, settings_.service_origin);
  WebKitUserScript* script = webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  webkit_user_script_unref(script);

  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(),
                                           "user-content-manager", content.get(), nullptr));
  g_object_ref_sink(web_view_);
  WebKitSettings* view_settings = webkit_web_view_get_settings(web_view_);
  webkit_settings_set_enable_developer_extras(view_settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(view_settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(view_settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(view_settings, FALSE);
  if (!has_gpu_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(view_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  const GdkRGBA background{config.background.red / 255.0, config.background.green / 255.0,
                           config.background.blue / 255.0, config.background.alpha / 255.0};
  webkit_web_view_set_background_color(web_view_, &background);

  g_signal_connect(web_view_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer self) -> gboolean {
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                         type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                       return FALSE;
                     }
                     WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
                         WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
                     if (!new_window && is_own_address(uri)) return FALSE;
                     // Frames of the app may show generated content; the top
                     // level only ever shows the app.
                     if (!new_window && (uri.starts_with("about:") || uri.starts_with("blob:") ||
                                         uri.starts_with("data:"))) {
                       return FALSE;
                     }
                     webkit_policy_decision_ignore(decision);
                     const bool web_address = uri.starts_with("https://") || uri.starts_with("http://") ||
                                              uri.starts_with("mailto:");
                     // Other addresses go to the user's browser, and only when
                     // the user asked for them: never on a script's redirect.
                     if (web_address && (new_window || webkit_navigation_action_is_user_gesture(action))) {
                       auto* app = static_cast<Application*>(self);
                       if (auto* shell = app->plugin<ShellPlugin>()) shell->open(uri);
                     }
                     return TRUE;
                   }),
                   this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
                     auto* app = static_cast<Application*>(self);
                     if (event != WEBKIT_LOAD_FINISHED || app->impl_->app_page_loaded) return;
                     const char* uri = webkit_web_view_get_uri(view);
                     if (uri && is_own_address(uri)) {
                       app->impl_->app_page_loaded = true;
                       if (app->test_hooks_.on_page_loaded) app->test_hooks_.on_page_loaded(*app);
                     }
                   }),
                   this);

  const std::string address = std::string(kOrigin) + "/" + config.content;
  webkit_web_view_load_uri(web_view_, address.c_str());
}

void Application::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<Application*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_own_address(uri)) {
    finish_text(request, 404, "text/plain", "not found");
    return;
  }
  const std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.starts_with(kCommandPrefix)) {
    self->serve_command(request, std::string_view(path).substr(kCommandPrefix.size()));
  } else if (path.starts_with(kBridgePrefix)) {
    self->serve_bridge_call(request, std::string_view(path).substr(kBridgePrefix.size()));
  } else {
    self->serve_asset(request, path);
  }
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

bool Application::from_own_page(WebKitURISchemeRequest* request) const {
  if (webkit_uri_scheme_request_get_web_view(request) != web_view_) return false;
  const char* page = webkit_web_view_get_uri(web_view_);
  if (!page || !is_own_address(page)) return false;
  // Any frame can send a request here; only the app's own origin may call.
  // WebKit sends no Origin on same-origin requests and always one on
  // cross-origin ones, so another frame shows itself here; the token proves
  // the call came through the bridge injected into the app's own page.
  const std::string origin = header_value(request, "Origin");
  if (!origin.empty() && origin != kOrigin) return false;
  const std::string token = header_value(request, kBridgeTokenHeader.data());
  return !bridge_token_.empty() && token == bridge_token_;
}

void Application::serve_command(WebKitURISchemeRequest* request, std::string_view escaped_name) {
  const std::string name = unescape(escaped_name);
  if (std::string(webkit_uri_scheme_request_get_http_method(request)) != "POST") {
    finish_text(request, 405, "text/plain", "method not allowed");
    return;
  }
  if (!from_own_page(request)) {
    finish_reply(request, Reply::error(command_not_allowed(name)));
    return;
  }
  Payload payload;
  std::vector<std::uint8_t> body = read_body(request);
  if (header_value(request, "Content-Type") == "application/octet-stream") {
    payload = std::move(body);
  } else {
    nlohmann::json value = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (value.is_discarded()) {
      finish_reply(request, Reply::error("the call's arguments are not valid JSON"));
      return;
    }
    payload = std::move(value);
  }
  GRef<WebKitURISchemeRequest> held = GRef<WebKitURISchemeRequest>::retain(request);
  Responder respond = [held = std::move(held), answered = false](Reply reply) mutable {
    if (std::exchange(answered, true)) return;
    finish_reply(held.get(), reply);
  };
  impl_->queue.push_back(CommandRequest{name, std::move(payload), all_headers(request), std::move(respond)});
  run_queued_commands();
}

// Commands run one at a time. A native dialog spins a nested main loop, in
// which the page's next request can arrive; it waits in the queue until the
// running command has answered.
void Application::run_queued_commands() {
  if (impl_->running_command) return;
  impl_->running_command = true;
  while (!impl_->queue.empty()) {
    CommandRequest request = std::move(impl_->queue.front());
    impl_->queue.pop_front();
    if (!handler_ || !handler_(request, *this)) request.respond(Reply::error(command_not_found(request.name)));
  }
  impl_->running_command = false;
}

void Application::serve_bridge_call(WebKitURISchemeRequest* request, std::string_view call) {
  const auto allowed = [&](std::string_view permission) {
    for (const std::string& p : context_.main_capability.allowed) {
      if (p == permission) return true;
    }
    return false;
  };
  if (std::string(webkit_uri_scheme_request_get_http_method(request)) != "POST") {
    finish_text(request, 405, "text/plain", "method not allowed");
    return;
  }
  const std::string permission = call == "zoom" ? "webview:set_webview_zoom"
                                 : call == "clipboard-image" ? "clipboard:read_image"
                                                             : "";
  if (permission.empty()) {
    finish_text(request, 404, "text/plain", "not found");
    return;
  }
  if (!from_own_page(request) || !allowed(permission)) {
    finish_reply(request, Reply::error(command_not_allowed(permission)));
    return;
  }
  if (call == "zoom") {
    const std::vector<std::uint8_t> body = read_body(request);
    const nlohmann::json value = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    const nlohmann::json* factor = value.is_object() && value.contains("factor") ? &value["factor"] : nullptr;
    if (!factor || !factor->is_number() || !std::isfinite(factor->get<double>()) || factor->get<double>() <= 0) {
      finish_reply(request, Reply::error("the zoom factor must be a positive number"));
      return;
    }
    webkit_web_view_set_zoom_level(web_view_, factor->get<double>());
    finish_reply(request, Reply::result(nullptr));
    return;
  }
  auto* clipboard = plugin<ClipboardPlugin>();
  if (!clipboard) {
    finish_reply(request, Reply::result(nullptr));
    return;
  }
  GRef<WebKitURISchemeRequest> held = GRef<WebKitURISchemeRequest>::retain(request);
  clipboard->read_image([held = std::move(held)](std::optional<ClipboardImage> image) {
    if (!image || image->width == 0 || image->height == 0) {
      finish_reply(held.get(), Reply::result(nullptr));
      return;
    }
    nlohmann::json answer{{"width", image->width}, {"height", image->height}, {"rgba", image->rgba}};
    finish_reply(held.get(), Reply::result(answer));
  });
}

}  // namespace cbn::desktop
