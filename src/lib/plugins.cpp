/*
 * Backs the plug-ins with GTK dialogs, the desktop's default handler and the GTK clipboard.
 * setup() has to run before app_handle(), save_dialog() or folder_picker(), because those
 * dereference what it creates. The dialogs block their caller until the user answers, while the
 * clipboard read hands its picture to a callback. Cancelling a dialog and accepting without a path
 * both come back as nullopt.
 */
#include "lib/plugins.h"

#include <utility>

#include "local_store/commands.h"
#include "sso/gio_browser_launcher.h"

namespace cbn::desktop {
namespace {

std::string take_filename(GtkFileChooser* chooser) {
  // The chooser hands over a GLib allocation, so it is copied and freed here; null, when there is
  // no local file name, becomes an empty string.
  gchar* name = gtk_file_chooser_get_filename(chooser);
  std::string path = name ? name : "";
  g_free(name);
  return path;
}

// GTK glob patterns treat these as wildcards; an extension is matched as
// written.
std::string glob_escape(const std::string& text) {
  // A wildcard becomes a set of one character: a*b turns into a[*]b, while png stays as it is.
  std::string out;
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == ']') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

class GtkSaveDialog final : public export_file::SaveDialog {
 public:
  explicit GtkSaveDialog(Application& app) : app_(app) {}

  std::optional<std::string> choose(const export_file::SaveDialogRequest& request) override {
    if (override_) return override_(request);
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(nullptr, app_.main_window(), GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
    if (request.filter) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, request.filter->name.c_str());
      gtk_file_filter_add_pattern(filter, ("*." + glob_escape(request.filter->extension)).c_str());
      gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    // Runs a nested main loop until the user answers; closing the dialog counts as cancelling,
    // since only ACCEPT is taken. The name has to be read before the widget is destroyed.
    const bool accepted = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
    std::string chosen = accepted ? take_filename(chooser) : std::string();
    gtk_widget_destroy(dialog);
    if (chosen.empty()) return std::nullopt;
    return chosen;
  }

  // While this is empty, choose() shows the GTK dialog.
  DialogPlugin::SaveOverride override_;

 private:
  Application& app_;
};

class GtkFolderPicker final : public local_store::FolderPicker {
 public:
  std::optional<std::string> pick_folder() override {
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new("Select Folder", nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    const bool accepted = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
    std::string chosen = accepted ? export_file::to_display_utf8(take_filename(GTK_FILE_CHOOSER(dialog))) : "";
    gtk_widget_destroy(dialog);
    if (chosen.empty()) return std::nullopt;
    return chosen;
  }
};

}  // namespace

std::optional<std::string> FileSystemPlugin::setup(Application&) {
  handle_ = local_store::AppHandle::from_environment();
  return std::nullopt;
}

std::optional<std::string> DialogPlugin::setup(Application& app) {
  save_dialog_ = std::make_unique<GtkSaveDialog>(app);
  folder_picker_ = std::make_unique<GtkFolderPicker>();
  return std::nullopt;
}

void DialogPlugin::override_save_dialog(SaveOverride answer) {
  // The cast holds because setup() stores no other type in save_dialog_; setup() must already have
  // run.
  static_cast<GtkSaveDialog&>(*save_dialog_).override_ = std::move(answer);
}

bool ShellPlugin::open(const std::string& address) { return sso::launch_default_handler(address); }

void ClipboardPlugin::read_image(std::function<void(std::optional<ClipboardImage>)> done) {
  using Done = std::function<void(std::optional<ClipboardImage>)>;
  // Owned by the pending request until it answers.
  auto callback = std::make_unique<Done>(std::move(done));
  gtk_clipboard_request_image(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      [](GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
        // Takes back the pointer released below, so the callback is freed on both paths.
        std::unique_ptr<Done> finish(static_cast<Done*>(data));
        if (pixbuf == nullptr) {
          (*finish)(std::nullopt);
          return;
        }
        // Makes a copy with four channels whatever the source had, so the code below can count 4
        // bytes a pixel; the copy is ours to unref.
        GdkPixbuf* rgba = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
        ClipboardImage image{gdk_pixbuf_get_width(rgba), gdk_pixbuf_get_height(rgba), {}};
        const int stride = gdk_pixbuf_get_rowstride(rgba);
        const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
        // Widened before multiplying: 40000 x 20000 x 4 would overflow an int.
        image.rgba.reserve(static_cast<std::size_t>(image.width) * image.height * 4);
        for (int y = 0; y < image.height; ++y) {
          // Rows may be padded, so the source advances by stride while only the pixels are copied:
          // 12 bytes for a width of 3.
          const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
          image.rgba.insert(image.rgba.end(), row, row + static_cast<std::ptrdiff_t>(image.width) * 4);
        }
        g_object_unref(rgba);
        (*finish)(std::move(image));
      },
      callback.release());
}

}  // namespace cbn::desktop
