/*
 * Checks a feedback form, limits how often one sender may use it, and stores the message with its
 * attachments. admit() takes one message from the sender's rate window; submit() does not call it,
 * so the caller has to run it first. submit() refuses bad text and files before it counts a file
 * against the address, then writes the file bytes to the object store and adds the record that
 * names them last. forget_user() deletes the records first and gets from that the object keys to
 * remove.
 */
#include "domain/feedback.h"

#include <array>

#include "common/utf8.h"
#include "domain/errors.h"
#include "util/ids.h"

namespace cbn::svc {

namespace {

// These limits are in bytes, since check_line() compares them with size(): 100 two-byte letters
// fill a name. kMaxFileName refuses nothing; file_label() cuts to it.
constexpr std::size_t kMaxName = 200;
constexpr std::size_t kMaxEmail = 320;
constexpr std::size_t kMaxSubject = 200;
constexpr std::size_t kMaxPageUrl = 2048;
constexpr std::size_t kMaxFileName = 255;
// Room for the text parts and the form's own framing.
constexpr std::size_t kFormOverhead = 64 * 1024;
constexpr const char* kTooManyFiles =
    "Many files were sent from your network today. Please send your message without files, or try again later.";
constexpr const char* kFeedbackFull =
    "Feedback cannot take more files right now. Please send your message without files, or try again later.";
// Room comes back only as stored feedback goes, so the wait is long.
constexpr int kFeedbackFullRetryS = 60 * 60;

// The parameter is unsigned so that the bytes of multi-byte UTF-8 characters, 0x80 and up, are not
// taken for negative values below 0x20.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// An empty value passes, so the fields checked here are optional. Newlines and tabs count as
// control characters, which keeps each value on a single line.
void check_line(const char* field, const std::string& v, std::size_t max_bytes) {
  if (v.size() > max_bytes) throw bad_request(std::string(field) + " is too long");
  if (!is_valid_utf8(v)) throw bad_request(std::string(field) + " is not valid UTF-8");
  for (unsigned char c : v) {
    if (is_control(c)) throw bad_request(std::string(field) + " must not contain control characters");
  }
}

std::size_t code_points(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    next_code_point(text, i);
    ++n;
  }
  return n;
}

bool blank(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (!is_unicode_whitespace(next_code_point(text, i))) return false;
  }
  return true;
}

void check_message(const std::string& v, std::size_t max_chars) {
  // Comes first because blank() and code_points() below decode the text. An empty message is
  // refused as blank, since the loop there finds nothing to object to.
  if (!is_valid_utf8(v)) throw bad_request("message is not valid UTF-8");
  if (blank(v)) throw bad_request("message is required");
  for (unsigned char c : v) {
    if (is_control(c) && c != '\n' && c != '\r' && c != '\t') {
      throw bad_request("message must not contain control characters");
    }
  }
  if (code_points(v) > max_chars) {
    throw bad_request("message is too long: at most " + std::to_string(max_chars) + " characters");
  }
}

// Where the message was written, without the query or fragment: those can
// carry a return path with a vault id in it.
std::string page_of(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

// A label for the support team, never a path: directories are dropped.
std::string file_label(const std::string& given) {
  // Without a separator the name is kept from position 0, else from just after the last one, so
  // "a\b/c.png" gives "c.png". A name that ends in a separator becomes empty here and is returned
  // as "file".
  std::string name = given.substr(given.find_last_of("/\\") == std::string::npos ? 0 : given.find_last_of("/\\") + 1);
  name = utf8_lossy(name);
  for (char& c : name) {
    if (is_control(static_cast<unsigned char>(c))) c = '_';
  }
  if (name.size() > kMaxFileName) {
    // name[cut] is the first byte to drop. While it is a continuation byte, cut moves back to the
    // start of that character: a three-byte character at 254 to 256 gives cut 254, so it goes
    // whole.
    std::size_t cut = kMaxFileName;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name.empty() ? "file" : name;
}

std::string base_type(const std::string& declared) {
  // "Text/Plain; charset=x" becomes "text/plain", the form the comparisons in
  // accepted_feedback_type() need.
  std::string t = declared.substr(0, declared.find(';'));
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(0, 1);
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

bool starts_with(const std::string& bytes, std::string_view magic, std::size_t at = 0) {
  return bytes.size() >= at + magic.size() && bytes.compare(at, magic.size(), magic) == 0;
}

}  // namespace

std::optional<std::string> accepted_feedback_type(const std::string& declared, const std::string& bytes) {
  const std::string type = base_type(declared);
  bool ok = false;
  if (type == "image/png") ok = starts_with(bytes, std::string_view("\x89PNG\r\n\x1a\n", 8));
  if (type == "image/jpeg") ok = starts_with(bytes, "\xff\xd8\xff");
  if (type == "image/gif") ok = starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a");
  // A RIFF file holds its length in bytes 4 to 7, so the second mark is looked for at 8; RIFF
  // alone would also match other formats such as WAV.
  if (type == "image/webp") ok = starts_with(bytes, "RIFF") && starts_with(bytes, "WEBP", 8);
  if (type == "application/pdf") ok = starts_with(bytes, "%PDF-");
  if (type == "text/plain") ok = is_valid_utf8(bytes) && bytes.find('\0') == std::string::npos;
  if (!ok) return std::nullopt;
  return type == "text/plain" ? "text/plain; charset=utf-8" : type;
}

Feedback::Feedback(FeedbackStore& store, ObjectStore& files, const Clock& clock, FeedbackLimits limits,
                   RateEventStore* shared_limits)
    : store_(store),
      files_(files),
      clock_(clock),
      limits_(limits),
      by_user_(limits.per_user, shared_limits),
      by_address_(limits.per_address, shared_limits),
      files_by_address_(limits.files_per_address, shared_limits) {}

std::size_t Feedback::max_form_bytes() const { return limits_.max_files * limits_.max_file_bytes + kFormOverhead; }

void Feedback::admit(const std::optional<std::string>& user_id, const std::string& address) {
  // One window is charged per message: the account's when there is one, else the address's. The
  // result is the seconds to wait, and 0 lets the message through.
  const std::int64_t wait = user_id ? by_user_.take("feedback-user:" + *user_id, clock_.now_s())
                                    : by_address_.take("feedback-address:" + address, clock_.now_s());
  if (wait > 0) {
    throw DomainError(ErrorKind::too_many, "You have sent several messages just now. Please wait a few minutes.",
                      "rate_limited", static_cast<int>(wait));
  }
}

void Feedback::submit(const std::optional<std::string>& user_id, const std::string& address, FeedbackSubmission s) {
  check_line("name", s.name, kMaxName);
  check_line("email", s.email, kMaxEmail);
  if (!s.email.empty() && s.email.find('@') == std::string::npos) {
    throw bad_request("email is not an e-mail address");
  }
  check_line("subject", s.subject, kMaxSubject);
  check_line("page_url", s.page_url, kMaxPageUrl);
  check_message(s.message, limits_.max_message_chars);
  if (s.files.size() > limits_.max_files) {
    throw bad_request("You can attach up to " + std::to_string(limits_.max_files) + " files.", "too_many_files");
  }

  FeedbackRecord record;
  record.id = new_uuid();
  record.user_id = user_id;
  record.name = std::move(s.name);
  record.email = std::move(s.email);
  record.subject = std::move(s.subject);
  record.message = std::move(s.message);
  record.page_url = page_of(s.page_url);
  record.created_us = clock_.now_us();
  // s.files is read in place, not moved from, and each file adds exactly one entry to
  // record.files, so index i means the same file in both when the bytes are written below.
  for (const auto& f : s.files) {
    const std::string label = file_label(f.name);
    if (f.bytes.size() > limits_.max_file_bytes) {
      throw DomainError(
          ErrorKind::too_large,
          "\"" + label + "\" exceeds the " + std::to_string(limits_.max_file_bytes / (1024 * 1024)) + "MB limit.",
          "file_too_large");
    }
    if (f.bytes.empty()) throw bad_request("\"" + label + "\" is empty.", "empty_file");
    auto type = accepted_feedback_type(f.content_type, f.bytes);
    if (!type) {
      throw DomainError(ErrorKind::unsupported_type,
                        "\"" + label + "\" is not a picture (PNG, JPEG, GIF, WebP), a PDF or a plain text file.",
                        "unsupported_file_type");
    }
    FeedbackFileRecord file;
    file.id = new_uuid();
    file.name = label;
    file.content_type = *type;
    file.size_bytes = static_cast<std::int64_t>(f.bytes.size());
    file.object_key = record.id + "/" + file.id;
    record.files.push_back(std::move(file));
  }
  // Runs after each file has passed its checks, so a form refused for a bad file uses up none of
  // the address's allowance. Three files take three units; a form without files takes none.
  for (std::size_t i = 0; i < record.files.size(); ++i) {
    if (const auto wait = files_by_address_.take("feedback-files-address:" + address, clock_.now_s()); wait > 0) {
      throw DomainError(ErrorKind::too_many, kTooManyFiles, "rate_limited", static_cast<int>(wait));
    }
  }

  // Files first: a record never names a file that is not there. On a
  // failure the files already written go again.
  std::vector<std::string> written;
  try {
    for (std::size_t i = 0; i < record.files.size(); ++i) {
      auto w = files_.create(record.files[i].object_key);
      w->write(s.files[i].bytes);
      w->commit();
      written.push_back(record.files[i].object_key);
    }
    // A refusal for lack of total room is thrown inside the try, so the handler below also removes
    // the files just written.
    if (!store_.add_feedback(record, limits_.max_stored_file_bytes)) {
      throw DomainError(ErrorKind::too_many, kFeedbackFull, "feedback_full", kFeedbackFullRetryS);
    }
  } catch (...) {
    for (const auto& key : written) files_.remove(key);
    throw;
  }
}

void Feedback::forget_user(const std::string& user_id) {
  for (const auto& key : store_.delete_feedback_of_user(user_id)) files_.remove(key);
}

}  // namespace cbn::svc
