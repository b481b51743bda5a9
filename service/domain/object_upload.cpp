/*
 * Streams a body into the object store while counting and hashing it, and reads stored bytes back
 * to compare them with the expected size and checksum. receive() and receive_exactly() both pass
 * their pieces through write(), so the upload's own limit holds for either.
 */
#include "domain/object_upload.h"

namespace cbn::svc {

void ObjectUpload::write(std::string_view chunk) {
  // Tested before the piece is counted, hashed or written: with a limit of 100 and 90 received, a
  // piece of 20 changes nothing.
  if (size_ + chunk.size() > limit_) {
    throw DomainError(ErrorKind::too_large, "The upload is larger than this server accepts", "too_large");
  }
  size_ += chunk.size();
  sha_.update(chunk);
  writer_->write(chunk);
}

void ObjectUpload::receive(const BodySource& body) {
  body([this](std::string_view chunk) { write(chunk); });
}

void ObjectUpload::receive_exactly(const BodySource& body, std::uint64_t size, std::string_view given_at) {
  body([&](std::string_view chunk) {
    if (size_ + chunk.size() > size) {
      throw bad_request("The upload is larger than the size given at " + std::string(given_at), "size_mismatch");
    }
    write(chunk);
  });
  // Only the end of the body can show that it was short.
  if (size_ != size) {
    throw bad_request("The upload is smaller than the size given at " + std::string(given_at), "size_mismatch");
  }
}

std::optional<StoredDigest> stored_digest(ObjectReader& reader) {
  Sha256 h;
  std::string buf(1 << 16, '\0');
  StoredDigest d;
  while (d.size < reader.size()) {
    const std::size_t n = reader.read(d.size, buf.data(), buf.size());
    // Without this, a read of 0 before the stated size would repeat forever. check_stored()
    // reports it as a size fault.
    if (n == 0) return std::nullopt;
    h.update(std::string_view(buf.data(), n));
    d.size += n;
  }
  d.sha256 = h.final_hex();
  return d;
}

StoredCheck check_stored(ObjectReader* reader, SizeRule size, std::string_view checksum) {
  StoredCheck check;
  // A length outside the rule needs no reading.
  if (!reader || reader->size() < size.min || reader->size() > size.max) {
    check.fault = StoredFault::size;
    return check;
  }
  const auto digest = stored_digest(*reader);
  if (!digest) {
    check.fault = StoredFault::size;
    return check;
  }
  // Filled in before the comparison, so the digest is there even with a checksum fault.
  check.digest = *digest;
  if (!constant_time_equal(digest->sha256, checksum)) check.fault = StoredFault::checksum;
  return check;
}

DomainError stored_refusal(StoredFault fault, std::string_view given_at) {
  if (fault == StoredFault::size) {
    return bad_request("The stored upload does not have the size given at " + std::string(given_at), "size_mismatch");
  }
  return bad_request("The checksum does not match the uploaded bytes", "checksum_mismatch");
}

}  // namespace cbn::svc
