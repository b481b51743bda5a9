/*
 * Saves raw bytes where the user chooses: the suggested name also decides the dialog's filter, and
 * the chosen path goes to the writer unchanged while the outcome carries its display form.
 */
#include "export_file/export_file.h"

namespace cbn::export_file {

ExportOutcome save_export_file(const std::vector<std::uint8_t>* body, std::span<const HeaderField> headers,
                               SaveDialog& dialog, FileWriter& writer) {
  if (body == nullptr) return {std::nullopt, std::string(kNotRawBytes)};
  SaveDialogRequest request;
  request.suggested_name = suggested_export_name(headers);
  request.filter = export_filter(request.suggested_name);
  const std::optional<std::string> chosen = dialog.choose(request);
  // Without a choice the outcome holds neither a path nor an error.
  if (!chosen) return {};
  if (auto error = writer.write(*chosen, *body)) {
    return {std::nullopt, "could not write " + to_display_utf8(*chosen) + ": " + *error};
  }
  return {to_display_utf8(*chosen), std::nullopt};
}

}  // namespace cbn::export_file
