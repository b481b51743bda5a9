/*
 * Registers, lists, reads and revokes a user's remembered devices, passing the user's id with each
 * store call and answering a malformed method id just like an unknown one.
 */
#include "domain/unlock_methods.h"

#include "domain/errors.h"
#include "domain/validate.h"
#include "util/ids.h"

namespace cbn::svc {

namespace {

constexpr std::size_t kMaxLabelBytes = 200;
// A 32-byte key in the sealed envelope: 12-byte IV, ciphertext, 16-byte tag.
constexpr std::size_t kWrappedKeyBytes = 60;

DomainError method_not_found() { return not_found(texts::kUnlockMethodNotFound); }

}  // namespace

// The checks run before the record is built, so a refused request leaves nothing in the store. The
// label may be empty.
void UnlockMethods::add(const std::string& user_id, const NewUnlockMethod& in) {
  if (!is_uuid(in.id)) throw bad_request("id must be a lower-case version-4 UUID");
  if (in.kind != "device") throw bad_request("kind must be device");
  validate::plain_text("label", in.label, kMaxLabelBytes, true);
  validate::base64_exact("wrapped_master_key", in.wrapped_master_key, kWrappedKeyBytes);

  UnlockMethodRecord record;
  record.id = in.id;
  record.user_id = user_id;
  record.kind = in.kind;
  record.label = in.label;
  record.wrapped_master_key = in.wrapped_master_key;
  record.created_us = clock_.now_us();
  // The id comes from the client, so it can already be taken; false is reported as a conflict and
  // no new id is tried.
  if (!meta_.create_unlock_method(record)) {
    throw DomainError(ErrorKind::conflict, "This device is already remembered", "unlock_method_exists");
  }
}

std::vector<UnlockMethodRecord> UnlockMethods::list(const std::string& user_id) {
  return meta_.list_unlock_methods(user_id);
}

std::string UnlockMethods::wrapped_master_key(const std::string& user_id, const std::string& method_id) {
  if (!is_uuid(method_id)) throw method_not_found();
  // Takes the current time because this read is recorded as a use; a plain lookup in its place
  // would lose that.
  auto method = meta_.use_unlock_method(user_id, method_id, clock_.now_us());
  if (!method) throw method_not_found();
  return method->wrapped_master_key;
}

void UnlockMethods::revoke(const std::string& user_id, const std::string& method_id) {
  if (!is_uuid(method_id) || !meta_.delete_unlock_method(user_id, method_id)) throw method_not_found();
}

}  // namespace cbn::svc
