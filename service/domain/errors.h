#pragma once
// The one error type of the domain: a sentence for the user, an optional
// machine key, and a kind the HTTP layer turns into a status.
#include <stdexcept>
#include <string>

namespace cbn::svc {

enum class ErrorKind {
  bad_request,
  unauthorized,
  forbidden,  // signed in, but the proof this step needs is missing or wrong
  not_found,
  gone,  // existed, and no longer does (a revoked or expired share)
  conflict,
  too_large,
  too_many,
  unsupported_type,
  not_implemented,
  storage,      // stored bytes that should be there are not
  unavailable,  // a step whose outcome is unknown: the client tries again
};

class DomainError : public std::runtime_error {
 public:
  DomainError(ErrorKind kind, const std::string& message, std::string code = {}, int retry_after_s = 0)
      : std::runtime_error(message), kind_(kind), code_(std::move(code)), retry_after_s_(retry_after_s) {}
  ErrorKind kind() const { return kind_; }
  const std::string& code() const { return code_; }
  int retry_after_s() const { return retry_after_s_; }

 private:
  ErrorKind kind_;
  std::string code_;
  int retry_after_s_;
};

inline DomainError bad_request(const std::string& message, std::string code = "invalid_request") {
  return {ErrorKind::bad_request, message, std::move(code)};
}
inline DomainError not_found(const std::string& message) { return {ErrorKind::not_found, message, "not_found"}; }
inline DomainError storage_error() { return {ErrorKind::storage, "storage error", "storage_error"}; }
inline DomainError try_again() {
  return {ErrorKind::unavailable, "The server could not confirm this step. Please try again.", "unavailable", 1};
}

// Texts shared by several operations.
namespace texts {
inline constexpr const char* kVaultNotFound = "Vault not found";
inline constexpr const char* kVersionNotFound = "Version not found";
inline constexpr const char* kAttachmentNotFound = "Attachment not found";
inline constexpr const char* kNoBlob = "This vault has no stored content yet";
inline constexpr const char* kAuthRequired = "Authentication required";
inline constexpr const char* kInvalidToken = "Your session has expired or is not valid";
inline constexpr const char* kBadCredentials = "Invalid username or password";
inline constexpr const char* kTooManyLogins = "Too many sign-in attempts. Please wait a few minutes and try again.";
inline constexpr const char* kTooManyRegistrations =
    "Too many accounts were created from your network just now. Please try again later.";
inline constexpr const char* kUsernameTaken = "This username is already taken";
inline constexpr const char* kAccountGone = "Account not found";
inline constexpr const char* kWrongPassword = "The password is not correct";
inline constexpr const char* kReauthRequired = "Sign in again with your provider to delete this account";
inline constexpr const char* kReauthForPassphrase =
    "Sign in again with your provider, then change the vault passphrase within ten minutes";
inline constexpr const char* kUnlockMethodNotFound = "Unlock method not found";
}  // namespace texts

}  // namespace cbn::svc
