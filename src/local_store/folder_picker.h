#pragma once
// The native folder chooser, supplied by the desktop host (GTK) so that the
// store needs no toolkit.
#include <optional>
#include <string>

namespace cbn::local_store {

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // Shows a select-folder dialog ("Select Folder", no parent, no filters) and
  // waits; the chosen folder as UTF-8 text (invalid bytes as U+FFFD), or none
  // when the user cancels.
  virtual std::optional<std::string> pick_folder() = 0;
};

}  // namespace cbn::local_store
