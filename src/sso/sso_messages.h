// Every text of the sign-in bridge: the command errors (lower-case sentences
// without a full stop) and what the browser is shown on the callback page.
#pragma once

#include <string>
#include <string_view>

namespace cbn::sso::messages {

// sso_prepare
inline constexpr std::string_view kAddressNotAbsolute = "the sign-in address must be absolute";
inline constexpr std::string_view kAddressHasQuery = "the sign-in address may not carry a query string";
inline constexpr std::string_view kCannotBindPrefix = "could not open a local port for the sign-in: ";
inline constexpr std::string_view kCannotReadPortPrefix = "could not read the local port: ";
inline constexpr std::string_view kCannotConfigurePrefix = "could not configure the local port: ";

// sso_wait
inline constexpr std::string_view kNotWaiting = "that sign-in is not waiting for a browser";
inline constexpr std::string_view kTimedOut = "the sign-in was not completed in time; please try again";
inline constexpr std::string_view kPortFailedPrefix = "the local sign-in port failed: ";
inline constexpr std::string_view kListenerStoppedPrefix = "the sign-in listener stopped: ";

// Callback page: status line texts and the messages shown to the browser.
inline constexpr std::string_view kStatusOk = "200 OK";
inline constexpr std::string_view kStatusBadRequest = "400 Bad Request";
inline constexpr std::string_view kStatusNotFound = "404 Not Found";
inline constexpr std::string_view kPageNotFound = "Not found.";
inline constexpr std::string_view kPageNotAResult = "That is not a sign-in result.";
inline constexpr std::string_view kPageNotCompleted =
    "The sign-in was not completed. You can close this tab and return to Cobaltnest.";
// The code is only checked once the app has redeemed it, after this page
// is sent: the browser is told it arrived, not that the sign-in succeeded.
inline constexpr std::string_view kPageReceived =
    "Cobaltnest received the sign-in and finishes it in its window. You can close this tab.";

inline std::string with_detail(std::string_view prefix, std::string_view detail) {
  std::string text(prefix);
  text += detail;
  return text;
}

}  // namespace cbn::sso::messages
