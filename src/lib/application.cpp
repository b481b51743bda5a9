// The application and its one window: the web view, its storage and
// settings, where it may navigate, and the window around it.
#include <glib/gstdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "common/hex.h"
#include "lib/application_impl.h"
#include "lib/content_policy.h"
#include "lib/framework.h"
#include "lib/g_ref.h"
#include "lib/navigation_policy.h"
#include "lib/page_bridge.h"
#include "lib/plugins.h"
#include "lib/private_folder.h"

namespace cbn::desktop {
namespace {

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
  return hex_encode(bytes);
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

// The folder of the page channel's web process module (CMakeLists.txt puts
// it beside the program). Empty, with the reason in `error`, when the module
// is not there: the page could not call the host at all.
std::string page_channel_folder(std::string& error) {
  gchar* program = g_file_read_link("/proc/self/exe", nullptr);
  if (!program) {
    error = "the program's own path cannot be read";
    return "";
  }
  gchar* dir = g_path_get_dirname(program);
  const std::string folder = std::string(dir) + "/" + CBN_PAGE_CHANNEL_FOLDER;
  g_free(dir);
  g_free(program);
  const std::string module = folder + "/" + CBN_PAGE_CHANNEL_MODULE;
  if (!g_file_test(module.c_str(), G_FILE_TEST_IS_REGULAR)) {
    error = "the page channel's module " + module + " is missing";
    return "";
  }
  return folder;
}

// A link followed without a program to open it would otherwise do nothing
// at all. The address is shown as plain text, shortened.
void say_link_not_opened(GtkWindow* parent, const std::string& uri) {
  // The engine hands over addresses percent-encoded: plain ASCII.
  constexpr std::size_t kShown = 200;
  const std::string address = uri.size() > kShown ? uri.substr(0, kShown) + "…" : uri;
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_WARNING, GTK_BUTTONS_CLOSE, "%s", kLinkNotOpened);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), kLinkNotOpenedDetail, address.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace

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
  std::unique_ptr<Application> app(
      new Application(std::move(context), std::move(settings_), std::move(plugins_), std::move(handler_)));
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
  std::string missing;
  page_channel_folder_ = page_channel_folder(missing);
  if (page_channel_folder_.empty()) {
    std::cerr << "error while running Cobaltnest desktop: " << missing << std::endl;
    return 101;
  }
  // Without a GPU nothing is composited in GL (see prepare_web_view), so
  // neither the toolkit nor the engine need load the software GL stack
  // (Mesa's rasteriser links LLVM): about a tenth of a second at start-up.
  // Both only read these switches when set before the display opens; a
  // user's own value stands. Programs the host launches do not inherit them
  // (sso::is_host_only_variable).
  gpu_ = has_gpu_render_node();
  if (!gpu_) {
    g_setenv("GDK_GL", "disable", FALSE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    std::cerr << "error while running Cobaltnest desktop: cannot open display: " << (display ? display : "")
              << std::endl;
    return 101;
  }
  if (!prepare_web_view(context_.windows.front())) return 101;
  // One process per launch: no single-instance negotiation on the bus.
  gtk_app_ = gtk_application_new(context_.identity.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(gtk_app_, "activate",
                   G_CALLBACK(+[](GtkApplication*, gpointer self) { static_cast<Application*>(self)->activate(); }),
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
bool Application::prepare_web_view(const WindowConfig& config) {
  // Web storage (localStorage, IndexedDB) lives under the application's own
  // data and cache folders. Local storage holds the session tokens in clear:
  // both folders are the user's alone, whatever an earlier run left.
  const std::string data_dir = std::string(g_get_user_data_dir()) + "/" + context_.identity.identifier + "/webview";
  const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + context_.identity.identifier + "/webview";
  for (const std::string& dir : {data_dir, cache_dir}) {
    const PrivateFolderResult prepared = prepare_private_folder(dir);
    if (!prepared.error.empty()) {
      std::cerr << "error while running Cobaltnest desktop: the web view's storage: " << prepared.error << std::endl;
      return false;
    }
    for (const std::string& warning : prepared.warnings) std::cerr << "warning: " << warning << std::endl;
  }
  GRef<WebKitWebsiteDataManager> data_manager(
      WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                               data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr)));
  // Key derivation fills its lanes in workers over one shared memory, which
  // browsers allow only a cross-origin isolated page. This view is that case
  // (it shows only the app's own scheme, and its content policy lets no other
  // site's data in), but WebKit cannot isolate a custom scheme, so the
  // engine's own switch turns shared memory on; the web process inherits it.
  // The engine has no way to give a variable to its web process alone, so it
  // is kept from every program the host launches instead.
  g_setenv("JSC_useSharedArrayBuffer", "1", FALSE);
  GRef<WebKitWebContext> web_context(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  webkit_web_context_set_web_extensions_directory(web_context.get(), page_channel_folder_.c_str());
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

  // The settings go in with the view, so it never starts out composited
  // (and never sets up GL) before a later change would turn that off.
  GRef<WebKitSettings> view_settings(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(view_settings.get(), FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(view_settings.get(), FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(view_settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(view_settings.get(), FALSE);
  if (!gpu_) {
    webkit_settings_set_hardware_acceleration_policy(view_settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  web_view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(), "user-content-manager",
                                   content.get(), "settings", view_settings.get(), nullptr));
  g_object_ref_sink(web_view_);
  const GdkRGBA background{config.background.red / 255.0, config.background.green / 255.0,
                           config.background.blue / 255.0, config.background.alpha / 255.0};
  webkit_web_view_set_background_color(web_view_, &background);

  g_signal_connect(web_view_, "user-message-received", G_CALLBACK(&Application::on_page_message), this);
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
                     const Navigation verdict = decide(uri, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                                                       webkit_navigation_action_is_user_gesture(action));
                     if (verdict == Navigation::Allow) return FALSE;
                     webkit_policy_decision_ignore(decision);
                     if (verdict == Navigation::OpenInBrowser) {
                       auto* app = static_cast<Application*>(self);
                       auto* shell = app->plugin<ShellPlugin>();
                       if (shell && !shell->open(uri) && app->window_) say_link_not_opened(app->window_, uri);
                     }
                     return TRUE;
                   }),
                   this);
  // The engine shows an element's title as the view's tooltip and hides it
  // only when the pointer moves: a route change that removes the element
  // (opening a vault from the lobby) left the old tooltip on the new page.
  g_signal_connect(web_view_, "notify::uri", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer) {
                     gtk_widget_set_has_tooltip(GTK_WIDGET(view), FALSE);
                     gtk_widget_trigger_tooltip_query(GTK_WIDGET(view));
                   }),
                   nullptr);
  g_signal_connect(web_view_, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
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
  return true;
}

}  // namespace cbn::desktop
