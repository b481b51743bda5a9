#pragma once
// Our thin application layer over GTK 3 and WebKitGTK 4.1: a builder that
// takes plug-ins and the one command handler, and an application that opens
// the configured window, serves the embedded web app through its own URL
// scheme and carries the page's calls to the handler.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_context.h"
#include "lib/command_request.h"
#include "lib/host_settings.h"

namespace cbn::desktop {

class Application;
struct PageCall;
struct PendingCall;

// A platform service the page or the commands rely on (file-system paths,
// dialogs, opening addresses, clipboard). Set up in registration order when
// the application is built; a failure ends start-up.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Answers an error description, or nothing when ready.
  virtual std::optional<std::string> setup(Application& app) = 0;
};

// Receives every page command that is not one of the framework's own; answers
// the request and returns true, or returns false for a name it does not know.
using CommandHandler = std::function<bool(CommandRequest&, Application&)>;

class AppBuilder {
 public:
  AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
  AppBuilder& invoke_handler(CommandHandler handler);
  AppBuilder& settings(HostSettings settings);
  // The application, or the error description when a plug-in cannot set up.
  std::unique_ptr<Application> build(AppContext context, std::string& error);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
  HostSettings settings_;
};

// Where one of the store's commands spent its time on the host, for the
// bridge benchmark: wall-clock milliseconds since the epoch, the clock the
// page's performance.timeOrigin + performance.now() reads too.
struct CommandTiming {
  std::string_view name;
  const Headers* headers = nullptr;
  std::size_t body_bytes = 0;
  std::size_t answer_bytes = 0;
  double arrived = 0;    // the body mapped, the call queued
  double started = 0;    // on the store's thread
  double decoded = 0;    // the arguments read
  double ran = 0;        // the handler done, the reply written
  double answering = 0;  // back on the main loop
  double answered = 0;   // the answer sent to the page
};

// Hooks for the automated desktop test; none in normal runs.
struct TestHooks {
  std::function<void(Application&)> on_page_loaded;
  // Runs on the thread that runs the command, before its handler.
  std::function<void(const CommandRequest&)> before_command;
  // Runs on the main loop once a bridge call (zoom, clipboard) is answered.
  std::function<void()> after_bridge_call;
  // Runs on the main loop once one of the store's commands is answered.
  std::function<void(const CommandTiming&)> after_command;
};

class Application {
 public:
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs the event loop until the last window has closed; answers the
  // process's exit status.
  int run();

  const AppContext& context() const { return context_; }
  GtkWindow* main_window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }

  template <class T>
  T* plugin() const {
    for (const auto& p : plugins_) {
      if (auto* found = dynamic_cast<T*>(p.get())) return found;
    }
    return nullptr;
  }

  void set_test_hooks(TestHooks hooks) { test_hooks_ = std::move(hooks); }

  // The app's URL scheme and the address of its own content.
  static constexpr std::string_view kScheme = "cbn";
  static constexpr std::string_view kOrigin = "cbn://app";

 private:
  friend class AppBuilder;
  struct Impl;
  Application(AppContext context, HostSettings settings, std::vector<std::unique_ptr<Plugin>> plugins,
              CommandHandler handler);

  void activate();
  void create_main_window(const WindowConfig& config);
  bool prepare_web_view(const WindowConfig& config);  // false: the reason is on standard error

  // The app's files, through its URL scheme.
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  void serve_asset(WebKitURISchemeRequest* request, std::string_view path);
  // The page's calls, through the page channel.
  static gboolean on_page_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  void serve_page_call(PageCall call);
  void serve_command(PageCall call);
  void serve_bridge_call(PageCall call);
  bool from_own_page(const PageCall& call) const;
  void run_queued_commands();
  void run_on_store_worker(PendingCall call);

  AppContext context_;
  HostSettings settings_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
  TestHooks test_hooks_;
  std::unique_ptr<Impl> impl_;
  GtkApplication* gtk_app_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  bool gpu_ = false;  // a GPU render node is there to composite with
  std::string content_policy_;
  std::string bridge_token_;
  std::string page_channel_folder_;  // the web process module's
};

}  // namespace cbn::desktop
