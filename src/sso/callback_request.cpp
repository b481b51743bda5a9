/*
 * Turns the raw start of a browser request into a verdict. The request line is cut out and split
 * at whitespace, its second piece is taken as the target, and the path is checked before the query
 * is read. Only a query with a known key yields an outcome; the other verdicts leave it empty.
 */
#include "sso/callback_request.h"

#include <string>

#include "common/utf8.h"
#include "sso/percent_encoding.h"
#include "sso/sso_messages.h"

namespace cbn::sso {
namespace {

constexpr std::string_view kCallbackPath = "/auth/callback";

std::string_view first_line(std::string_view text) {
  const std::size_t lf = text.find('\n');
  if (lf == std::string_view::npos) return text;
  std::string_view line = text.substr(0, lf);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

CallbackVerdict interpret_request(std::string_view head) {
  const std::string text = utf8_lossy(head);
  const auto pieces = split_unicode_whitespace(first_line(text));
  const std::string_view target = pieces.size() >= 2 ? pieces[1] : std::string_view{};

  const std::size_t question = target.find('?');
  // Without a "?", question is npos and the path is the whole target.
  const std::string_view path = target.substr(0, question);
  const std::string_view query = question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);

  if (path != kCallbackPath) {
    return {messages::kStatusNotFound, messages::kPageNotFound, std::nullopt};
  }

  SsoOutcome outcome;
  std::size_t start = 0;
  while (true) {
    const std::size_t amp = query.find('&', start);
    // For the last piece amp is npos, and substr cuts the huge count down to the end of the query.
    const std::string_view piece = query.substr(start, amp - start);
    const std::size_t eq = piece.find('=');
    const std::string_view key = piece.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
    if (key == "code") {
      // A repeated key overwrites the earlier value, so the last one counts.
      outcome.code = percent_decode(value);
    } else if (key == "sso_error") {
      outcome.error = percent_decode(value);
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }

  // "code=" passes, since an empty value still sets the optional.
  if (!outcome.code && !outcome.error) {
    return {messages::kStatusBadRequest, messages::kPageNotAResult, std::nullopt};
  }
  const std::string_view message = outcome.error ? messages::kPageNotCompleted : messages::kPageReceived;
  return {messages::kStatusOk, message, std::move(outcome)};
}

}  // namespace cbn::sso
