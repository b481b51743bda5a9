/*
 * Builds the texts of store errors. An error carries a kind and a detail; the prefix is added only
 * on display, so code can still test the kind and read the bare detail.
 */
#include "local_store/errors.h"

#include <cstring>

#include "local_store/json_writer.h"

namespace cbn::local_store {

LocalStoreError LocalStoreError::io_errno(int error_number) {
  char buf[256];
  // GNU strerror_r answers a pointer that may or may not be buf.
  const char* text = strerror_r(error_number, buf, sizeof buf);
  // The text is copied into a string here because it may live in `buf`, which ends with this call.
  // EIO gives "Input/output error (os error 5)".
  return {ErrorKind::Io, std::string(text) + " (os error " + std::to_string(error_number) + ")"};
}

std::string LocalStoreError::display() const {
  // The prefix starts empty, so a kind added to the enum without a case below would show its
  // detail alone.
  std::string_view prefix;
  switch (kind_) {
    case ErrorKind::Io: prefix = texts::kIoPrefix; break;
    case ErrorKind::JsonFormat: prefix = texts::kJsonPrefix; break;
    case ErrorKind::Absent: prefix = texts::kAbsentPrefix; break;
    case ErrorKind::InvalidUsername: prefix = texts::kInvalidUsernamePrefix; break;
    case ErrorKind::Invalid: prefix = texts::kInvalidPrefix; break;
  }
  return std::string(prefix) + detail_;
}

std::string LocalStoreError::to_command_error() const { return json::quote(display()); }

}  // namespace cbn::local_store
