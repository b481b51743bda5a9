/*
 * Starts the program: settings are read first, then the plug-ins and command handler are
 * registered, the context is built on its own thread, and the application is built from both and
 * run. A failure on the way prints its reason and exits with 101. Commands arrive later through
 * run_command_table, which gathers the services they need from the registered plug-ins.
 */
#include "lib/run.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include "export_file/export_file.h"
#include "lib/app_context.h"
#include "lib/command_table.h"
#include "lib/framework.h"
#include "lib/glib_main_thread.h"
#include "lib/host_settings.h"
#include "lib/plugins.h"
#include "sso/gio_browser_launcher.h"

namespace cbn::desktop {
namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

bool run_command_table(CommandRequest& request, Application& app) {
  // One instance serves all commands; it is constructed when the first one arrives.
  static GlibMainThread main_thread;
  // The plug-in pointers are used unchecked, so both types must stay registered in run_with and
  // have been set up before a command is dispatched.
  auto* files = app.plugin<FileSystemPlugin>();
  auto* dialogs = app.plugin<DialogPlugin>();
  CommandContext context{files->app_handle(),
                         sso::desktop_sso_bridge(),
                         dialogs->folder_picker(),
                         dialogs->save_dialog(),
                         export_file::replacing_file_writer(),
                         main_thread};
  return dispatch_command(request, context);
}

// Shared with the context thread without a lock: the starter reads it only after the join. A
// missing context means failure.
struct ContextJob {
  std::optional<AppContext> context;
  std::string failure;
};

// The context is built once, off the main thread's stack.
std::optional<AppContext> build_context_on_own_thread() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  ContextJob job;
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto* work = static_cast<ContextJob*>(data);
        pthread_setname_np(pthread_self(), "cbn-app-context");
        // An exception leaving the thread function would terminate the process, so its text is
        // carried back instead.
        try {
          const EmbeddedAssets& assets = app_assets();
          work->context.emplace(build_app_context(assets, assets.script_hashes, {}));
        } catch (const std::exception& e) {
          work->failure = e.what();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    // pthread_create returns its error number and does not set errno, hence strerror(started).
    std::cerr << "unable to create thread with 8MiB stack: " << std::strerror(started) << std::endl;
    std::exit(101);
  }
  // The job lives on this stack frame, so the thread must finish before the function goes on.
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::cerr << "application context thread failed: " << job.failure << '\n'
              << "the application context could not be created" << std::endl;
    std::exit(101);
  }
  return std::move(job.context);
}

#ifndef CBN_DEFAULT_API_ORIGIN
// Applies only when the build does not define the macro.
#define CBN_DEFAULT_API_ORIGIN "http://127.0.0.1:8787"
#endif

HostSettings read_settings_or_exit() {
  HostSettingsResult read = read_host_settings(environment_settings(), CBN_DEFAULT_API_ORIGIN);
  if (!read.settings) {
    std::cerr << "error while running Cobaltnest desktop: " << read.error << std::endl;
    std::exit(101);
  }
  return std::move(*read.settings);
}

}  // namespace

void run() { run_with(nullptr); }

void run_with(const std::function<void(Application&)>& before_loop) {
  AppBuilder builder;
  builder.settings(read_settings_or_exit());
  builder.plugin(std::make_unique<FileSystemPlugin>())
      .plugin(std::make_unique<DialogPlugin>())
      .plugin(std::make_unique<ShellPlugin>())
      .plugin(std::make_unique<ClipboardPlugin>());
  builder.invoke_handler(&run_command_table);

  std::optional<AppContext> context = build_context_on_own_thread();

  std::string error;
  std::unique_ptr<Application> app = builder.build(std::move(*context), error);
  if (!app) {
    std::cerr << "error while running Cobaltnest desktop: " << error << std::endl;
    std::exit(101);
  }
  // run() passes nullptr, which makes an empty function; calling that would throw.
  if (before_loop) before_loop(*app);
  const int status = app->run();
  // std::exit does not unwind the stack, so app and builder are not destroyed here. Any nonzero
  // loop status becomes 101.
  std::exit(status == 0 ? 0 : 101);
}

}  // namespace cbn::desktop
