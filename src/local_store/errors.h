#pragma once
// The store's one error type and every text the store shows. Kept in one
// place so that a wording change is one edit and tests compare against it.
#include <string>
#include <string_view>

namespace cbn::local_store {

namespace texts {
inline constexpr std::string_view kIoPrefix = "IO error: ";
inline constexpr std::string_view kJsonPrefix = "JSON error: ";
inline constexpr std::string_view kAbsentPrefix = "Not found: ";
inline constexpr std::string_view kInvalidUsernamePrefix = "Invalid username: ";
inline constexpr std::string_view kInvalidPrefix = "Invalid: ";

inline constexpr std::string_view kUnknownPath = "unknown path";
inline constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";
inline constexpr std::string_view kBadMacKeyHex = "bad mac key hex";
inline constexpr std::string_view kStorageFolderEmpty = "Storage folder path cannot be empty";
inline constexpr std::string_view kFileTooSmall = "file too small";
inline constexpr std::string_view kTruncatedFile = "truncated file";
// Texts of our own for checks the store adds around files it is handed.
inline constexpr std::string_view kPathNotAbsolute = "path must be absolute";
// A relative folder would follow whatever directory the program was started
// from, so the vaults would seem to vanish on the next start.
inline constexpr std::string_view kStorageFolderNotAbsolute = "Storage folder path must be absolute";
inline constexpr std::string_view kNotRegularFile = "not a regular file";
inline constexpr std::string_view kFileTooLarge = "file too large";
inline constexpr std::string_view kPendingRotation =
    "an interrupted password change is waiting to be recovered; reopen the profile first";

inline std::string invalid_id(std::string_view kind) { return "invalid " + std::string(kind) + " id"; }
inline std::string vault_not_found(std::string_view id) { return "vault " + std::string(id); }
inline std::string blob_not_found(std::string_view id) { return "blob for vault " + std::string(id); }
inline std::string attachment_not_found(std::string_view id) { return "attachment " + std::string(id); }
inline std::string attachment_not_intact(std::string_view id) {
  return "attachment " + std::string(id) + " did not read back intact";
}
inline std::string profile_not_found(std::string_view name) { return "profile for " + std::string(name); }
inline std::string invalid_base64_payload(std::string_view description) {
  return "invalid base64 payload: " + std::string(description);
}
}  // namespace texts

enum class ErrorKind { Io, JsonFormat, Absent, InvalidUsername, Invalid };

class LocalStoreError {
 public:
  // A failed system call: the system's description and " (os error N)".
  static LocalStoreError io_errno(int error_number);
  // An IO error made from a text of the store's own; shown alone.
  static LocalStoreError io_text(std::string_view text) { return {ErrorKind::Io, std::string(text)}; }
  static LocalStoreError json(std::string message) { return {ErrorKind::JsonFormat, std::move(message)}; }
  static LocalStoreError absent(std::string message) { return {ErrorKind::Absent, std::move(message)}; }
  static LocalStoreError invalid_username(std::string name) { return {ErrorKind::InvalidUsername, std::move(name)}; }
  static LocalStoreError invalid(std::string message) { return {ErrorKind::Invalid, std::move(message)}; }

  ErrorKind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  // The text the page receives: a fixed prefix per kind, then the detail.
  std::string display() const;
  // The command error: the display text as one JSON string.
  std::string to_command_error() const;

 private:
  LocalStoreError(ErrorKind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  ErrorKind kind_;
  std::string detail_;
};

}  // namespace cbn::local_store
