#include "lib/test_mode.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "lib/plugins.h"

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

}  // namespace

void install_test_mode_if_requested(Application& app) {
  const char* script_path = std::getenv("CBN_DESKTOP_TEST_SCRIPT");
  if (script_path == nullptr) return;
  std::ifstream in(script_path);
  std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  app.set_test_hooks(TestHooks{[source](Application& loaded) {
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(loaded.web_view()), TRUE);
    run_script(loaded, source);
  }});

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
