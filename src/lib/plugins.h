#pragma once
// The four plug-ins the program registers, in this order: file-system paths,
// native dialogs, opening addresses in other programs, and the clipboard.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export_file/export_file.h"
#include "lib/framework.h"
#include "local_store/app_handle.h"
#include "local_store/folder_picker.h"

namespace cbn::desktop {

// The per-user folders of the application identifier, as the store sees them.
class FileSystemPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "fs"; }
  std::optional<std::string> setup(Application& app) override;
  const local_store::AppHandle& app_handle() const { return *handle_; }

 private:
  std::optional<local_store::AppHandle> handle_;
};

// Native dialogs that run on the main thread and wait for the user.
class DialogPlugin final : public Plugin {
 public:
  using SaveOverride = std::function<std::optional<std::string>(const export_file::SaveDialogRequest&)>;

  std::string_view name() const override { return "dialog"; }
  std::optional<std::string> setup(Application& app) override;
  // A save dialog parented to the main window; asks before replacing a file.
  export_file::SaveDialog& save_dialog() { return *save_dialog_; }
  local_store::FolderPicker& folder_picker() { return *folder_picker_; }
  // The automated desktop test answers the save dialog itself.
  void override_save_dialog(SaveOverride answer);

 private:
  std::unique_ptr<export_file::SaveDialog> save_dialog_;
  std::unique_ptr<local_store::FolderPicker> folder_picker_;
};

// What the window says when no program opened a link the user followed.
inline constexpr const char* kLinkNotOpened = "The link could not be opened";
inline constexpr const char* kLinkNotOpenedDetail = "No program on this computer is set up to open this address:\n%s";

// Opens an address in the program the desktop assigns to it (GIO, no shell).
class ShellPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "shell"; }
  std::optional<std::string> setup(Application&) override { return std::nullopt; }
  bool open(const std::string& address);
};

struct ClipboardImage {
  int width;
  int height;
  std::vector<std::uint8_t> rgba;
};

class ClipboardPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "clipboard"; }
  std::optional<std::string> setup(Application&) override { return std::nullopt; }
  // Calls back on the main thread with the clipboard's picture, or none.
  void read_image(std::function<void(std::optional<ClipboardImage>)> done);
};

}  // namespace cbn::desktop
