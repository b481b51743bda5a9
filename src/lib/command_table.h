#pragma once
// The command table: the only way from the page into native code. Finds a
// call's command by its exact name, reads its arguments, runs its handler and
// answers exactly once with the result as JSON or with one error string.
#include <functional>
#include <span>
#include <string_view>

#include "export_file/export_file.h"
#include "lib/command_request.h"
#include "local_store/app_handle.h"
#include "local_store/folder_picker.h"
#include "sso/sso.h"

namespace cbn::desktop {

// Finishes work begun off the main thread back on it (the sign-in wait).
class MainThreadPoster {
 public:
  virtual ~MainThreadPoster() = default;
  virtual void post(std::function<void()> work) = 0;
};

// What the rows reach: the store's application handle, the sign-in bridge,
// the native dialogs of the calling window and the main loop.
struct CommandContext {
  const local_store::AppHandle& app;
  sso::SsoBridge& sso;
  local_store::FolderPicker& folder_picker;
  export_file::SaveDialog& save_dialog;  // parented to the calling window
  export_file::FileWriter& file_writer;
  MainThreadPoster& main_thread;
};

// The 28 names of the table, in table order.
std::span<const std::string_view> command_names();

// Where a command runs: the store's commands do file work and run on the
// store's worker thread; the dialogs, the sign-in bridge's commands and names
// not in the table stay on the main thread.
enum class CommandThread { Main, Worker };
CommandThread command_thread(std::string_view name);

// Answers the request and returns true, or returns false without answering
// when its name is not in the table (the caller then answers "not found").
// Every command but sso_wait has answered before this returns; sso_wait is
// answered later, on the main thread, through context.main_thread.
bool dispatch_command(CommandRequest& request, CommandContext& context);

}  // namespace cbn::desktop
