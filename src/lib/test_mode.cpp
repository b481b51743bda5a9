#include "lib/test_mode.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/plugins.h"

#include <gdk/gdkx.h>

namespace cbn::desktop {
namespace {

void close_main_window(Application& app) {
  if (app.main_window()) gtk_window_close(app.main_window());
}

void hold_until_stdin_line(Application& app) {
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(
      input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](GIOChannel* channel, GIOCondition, gpointer data) -> gboolean {
        gchar* line = nullptr;
        g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr);
        g_free(line);
        close_main_window(*static_cast<Application*>(data));
        return G_SOURCE_REMOVE;
      },
      &app);
  g_io_channel_unref(input);
}

void print_window(Application& app) {
  GtkWindow* window = app.main_window();
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window, &width, &height);
  gtk_window_get_position(window, &x, &y);
  std::cout << "CBN-TEST window title=" << gtk_window_get_title(window) << '\n'
            << "CBN-TEST window size=" << width << 'x' << height << '\n'
            << "CBN-TEST window position=" << x << ',' << y << '\n'
            << "CBN-TEST page uri=" << webkit_web_view_get_uri(app.web_view()) << std::endl;
}

void run_script(Application& app, const std::string& source) {
  print_window(app);
  webkit_web_view_call_async_javascript_function(
      app.web_view(), source.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        auto* owner = static_cast<Application*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value) {
          gchar* json = jsc_value_to_json(value, 0);
          std::cout << "CBN-TEST result " << (json ? json : "undefined") << std::endl;
          g_free(json);
          g_object_unref(value);
        } else {
          std::cout << "CBN-TEST script-error " << (error ? error->message : "unknown") << std::endl;
        }
        if (error) g_error_free(error);
        const char* hold = std::getenv("CBN_DESKTOP_TEST_HOLD");
        if (hold && std::string(hold) == "stdin") {
          std::cout << "CBN-TEST holding" << std::endl;
          hold_until_stdin_line(*owner);
        } else {
          close_main_window(*owner);
        }
      },
      &app);
}

// Proof that a large save leaves the main loop free: before its handler runs,
// the save waits until the main loop has run work posted from here and
// answered a bridge call the page made meanwhile. Off the main loop that
// comes at once; on it nothing can, and the wait ends at its bound with
// zero counts, which the window test reports.
class MainLoopProbe {
 public:
  void bridge_call_answered() {
    std::lock_guard lock(mutex_);
    ++bridge_calls_;
    changed_.notify_all();
  }

  void before_command(const CommandRequest& request) {
    if (request.name != "save_local_vault_blob" || !is_large_blob(request)) return;
    const bool on_main = g_main_context_is_owner(g_main_context_default());
    std::unique_lock lock(mutex_);
    const int calls_before = bridge_calls_;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int turns = 0;
    for (; turns < 3; ++turns) {
      struct Turn {
        MainLoopProbe* probe;
        std::shared_ptr<bool> ran;
      };
      auto ran = std::make_shared<bool>(false);
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer data) -> gboolean {
            auto* turn = static_cast<Turn*>(data);
            std::lock_guard inner(turn->probe->mutex_);
            *turn->ran = true;
            turn->probe->changed_.notify_all();
            return G_SOURCE_REMOVE;
          },
          new Turn{this, ran}, [](gpointer data) { delete static_cast<Turn*>(data); });
      if (!changed_.wait_until(lock, bound, [&] { return *ran; })) break;
    }
    changed_.wait_until(lock, bound, [&] { return bridge_calls_ > calls_before; });
    std::cout << "CBN-TEST large-save thread=" << (on_main ? "main" : "worker") << " main_loop_turns=" << turns
              << " bridge_calls=" << (bridge_calls_ - calls_before) << std::endl;
  }

 private:
  static bool is_large_blob(const CommandRequest& request) {
    const auto* args = std::get_if<nlohmann::json>(&request.payload);
    if (!args || !args->is_object() || !args->contains("blob")) return false;
    const nlohmann::json& blob = (*args)["blob"];
    const std::size_t size = blob.is_binary() ? blob.get_binary().size() : blob.is_array() ? blob.size() : 0;
    return size >= (1u << 20);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int bridge_calls_ = 0;
};

// What the page handed to the export command, for comparison with the file
// the dialog wrote.
void report_export_body(const CommandRequest& request) {
  if (request.name != "save_export_file") return;
  const auto* body = std::get_if<std::vector<std::uint8_t>>(&request.payload);
  if (!body) return;
  gchar* sha256 = g_compute_checksum_for_data(G_CHECKSUM_SHA256, body->data(), body->size());
  std::cout << "CBN-TEST export-body bytes=" << body->size() << " sha256=" << sha256 << std::endl;
  g_free(sha256);
}

// Tells the test when a real dialog is on the screen, has the keyboard and
// is gone, so that it types into it only then and waits for what follows.
const char* dialog_kind(GObject* widget) {
  return GTK_IS_FILE_CHOOSER_DIALOG(widget) ? "file-chooser" : GTK_IS_MESSAGE_DIALOG(widget) ? "message" : nullptr;
}

void report_dialog(GObject* widget, const char* event) {
  const char* kind = dialog_kind(widget);
  if (!kind) return;
  std::cout << "CBN-TEST dialog-" << event << " kind=" << kind;
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(widget));
  if (window && GDK_IS_X11_WINDOW(window)) std::cout << " xid=" << gdk_x11_window_get_xid(window);
  std::cout << std::endl;
}

void report_dialogs() {
  const auto hook = [](const char* signal, GSignalEmissionHook callback) {
    g_signal_add_emission_hook(g_signal_lookup(signal, GTK_TYPE_WIDGET), 0, callback, nullptr, nullptr);
  };
  hook("map-event", [](GSignalInvocationHint*, guint, const GValue* params, gpointer) -> gboolean {
    report_dialog(G_OBJECT(g_value_get_object(&params[0])), "mapped");
    return TRUE;
  });
  hook("focus-in-event", [](GSignalInvocationHint*, guint, const GValue* params, gpointer) -> gboolean {
    report_dialog(G_OBJECT(g_value_get_object(&params[0])), "focused");
    return TRUE;
  });
  hook("unmap", [](GSignalInvocationHint*, guint, const GValue* params, gpointer) -> gboolean {
    report_dialog(G_OBJECT(g_value_get_object(&params[0])), "closed");
    return TRUE;
  });
}

// For the bridge benchmark: where a call the page marked with the header
// x-cbn-bench spent its time on the host.
void report_timing(const CommandTiming& t) {
  const auto label =
      std::find_if(t.headers->begin(), t.headers->end(), [](const Header& h) { return h.name == "x-cbn-bench"; });
  if (label == t.headers->end()) return;
  const nlohmann::json line{{"label", label->value},    {"name", t.name},       {"body", t.body_bytes},
                            {"answer", t.answer_bytes}, {"arrived", t.arrived}, {"started", t.started},
                            {"decoded", t.decoded},     {"ran", t.ran},         {"answering", t.answering},
                            {"answered", t.answered}};
  std::cout << "CBN-TEST command-timing " << line.dump() << std::endl;
}

// Wall-clock milliseconds, comparable with the page's performance.timeOrigin.
double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Where the start-up time goes, for the desktop benchmark: when the host got
// to start the toolkit, when the app's
// page started loading and was committed, and when the window was mapped.
void report_start_up_phases() {
  std::cout << "CBN-TEST phase host-ready=" << static_cast<long long>(now_ms()) << std::endl;
  const auto hook = [](const char* signal, GType type, GSignalEmissionHook callback) {
    g_type_class_unref(g_type_class_ref(type));
    g_signal_add_emission_hook(g_signal_lookup(signal, type), 0, callback, nullptr, nullptr);
  };
  hook("map-event", GTK_TYPE_WIDGET, [](GSignalInvocationHint*, guint, const GValue* params, gpointer) -> gboolean {
    if (!GTK_IS_APPLICATION_WINDOW(g_value_get_object(&params[0]))) return TRUE;
    std::cout << "CBN-TEST phase window-mapped=" << static_cast<long long>(now_ms()) << std::endl;
    return FALSE;
  });
  hook("load-changed", WEBKIT_TYPE_WEB_VIEW, [](GSignalInvocationHint*, guint, const GValue* params, gpointer) {
    const auto event = static_cast<WebKitLoadEvent>(g_value_get_enum(&params[1]));
    const char* name = event == WEBKIT_LOAD_STARTED     ? "load-started"
                       : event == WEBKIT_LOAD_COMMITTED ? "load-committed"
                                                        : nullptr;
    if (name) std::cout << "CBN-TEST phase " << name << "=" << static_cast<long long>(now_ms()) << std::endl;
    return event != WEBKIT_LOAD_FINISHED ? TRUE : FALSE;
  });
}

}  // namespace

void install_test_mode_if_requested(Application& app) {
  const char* script_path = std::getenv("CBN_DESKTOP_TEST_SCRIPT");
  if (script_path == nullptr) return;
  std::ifstream in(script_path);
  std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  report_start_up_phases();
  static MainLoopProbe probe;
  // The probe holds every large save for a while: only the window test, which
  // checks where saves run, asks for it.
  const char* hold_saves = std::getenv("CBN_DESKTOP_TEST_HOLD_LARGE_SAVES");
  const bool probing = hold_saves && std::string(hold_saves) == "1";
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
  report_dialogs();
  app.set_test_hooks(TestHooks{[source](Application& loaded) {
                                 webkit_settings_set_enable_write_console_messages_to_stdout(
                                     webkit_web_view_get_settings(loaded.web_view()), TRUE);
                                 run_script(loaded, source);
                               },
                               [probing](const CommandRequest& request) {
                                 report_export_body(request);
                                 if (probing) probe.before_command(request);
                               },
                               [] { probe.bridge_call_answered(); }, &report_timing});

  if (const char* answer = std::getenv("CBN_DESKTOP_TEST_SAVE_ANSWER")) {
    std::string chosen = answer;
    app.plugin<DialogPlugin>()->override_save_dialog(
        [chosen](const export_file::SaveDialogRequest& request) -> std::optional<std::string> {
          std::cout << "CBN-TEST save-dialog name=" << request.suggested_name
                    << " filter=" << (request.filter ? request.filter->name + "|" + request.filter->extension : "-")
                    << std::endl;
          // Spin the main loop the way a modal dialog does, so calls the page
          // makes meanwhile reach the host while this one is still open.
          GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
          g_timeout_add(
              400,
              [](gpointer data) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(data));
                return G_SOURCE_REMOVE;
              },
              loop);
          g_main_loop_run(loop);
          g_main_loop_unref(loop);
          if (chosen.empty()) return std::nullopt;
          return chosen;
        });
  }
}

}  // namespace cbn::desktop
