#pragma once
// Saving a file the web app exported: the bytes arrive as the raw request
// body and the suggested name in the header "x-file-name" (standard Base64
// of its UTF-8). The user picks the place in a native save dialog; the file
// is then written there and its path answered, or nothing when cancelled.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cbn::export_file {

struct HeaderField {
  std::string name;
  std::string value;
};

struct SaveFilter {
  std::string name;       // the extension in upper case
  std::string extension;  // as written, without the dot
};

struct SaveDialogRequest {
  std::string suggested_name;
  std::optional<SaveFilter> filter;
};

// The native save dialog for the calling window. Asks before replacing an
// existing file; answers the chosen path (file-system bytes) or none when
// the user cancelled.
class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  virtual std::optional<std::string> choose(const SaveDialogRequest& request) = 0;
};

class FileWriter {
 public:
  virtual ~FileWriter() = default;
  // Writes every byte to path; the system's error text on failure.
  virtual std::optional<std::string> write(const std::string& path, std::span<const std::uint8_t> bytes) = 0;
};

// Writes beside the target under a temporary name and renames it into place,
// so a failed write leaves an existing file as it was.
FileWriter& replacing_file_writer();

// The name the dialog proposes: the decoded header, or "export" when it is
// absent, not visible ASCII, not canonical padded Base64, not UTF-8 or blank.
// Only the last path component of a decoded name is kept.
std::string suggested_export_name(std::span<const HeaderField> headers);

// The text after the last "." of the name's last path component; none when
// it has no "." or its only "." comes first. May be empty ("notes.").
std::optional<std::string> export_extension(std::string_view name);

// One filter for the name's extension, named by its Unicode upper case.
std::optional<SaveFilter> export_filter(std::string_view name);

// Bytes that are not UTF-8 shown as U+FFFD.
std::string to_display_utf8(std::string_view bytes);

inline constexpr std::string_view kNotRawBytes = "export payload must be raw bytes";

struct ExportOutcome {
  std::optional<std::string> path;   // saved; none with no error: cancelled
  std::optional<std::string> error;  // "could not write …" or kNotRawBytes
};

// body is null when the call's payload was JSON, not raw bytes.
ExportOutcome save_export_file(const std::vector<std::uint8_t>* body, std::span<const HeaderField> headers,
                               SaveDialog& dialog, FileWriter& writer);

}  // namespace cbn::export_file
