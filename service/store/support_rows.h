#pragma once
// How both metadata back ends keep a support thread's rows: the thread key's
// envelope as one JSON text, and which side has seen what.
#include <string>

#include <nlohmann/json.hpp>

#include "store/support_store.h"

namespace cbn::svc {

inline std::string envelope_text(const ThreadEnvelopeRecord& e) {
  return nlohmann::json{{"wrapped_dek", e.wrapped_dek}, {"eph_classical", e.eph_classical}, {"eph_pq", e.eph_pq}}
      .dump();
}

inline ThreadEnvelopeRecord envelope_of(const std::string& text) {
  ThreadEnvelopeRecord e;
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return e;
  e.wrapped_dek = j.value("wrapped_dek", "");
  e.eph_classical = j.value("eph_classical", "");
  e.eph_pq = j.value("eph_pq", "");
  return e;
}

// A side has seen what the other side wrote once it opened the thread; its
// own messages never count as unread for it.
inline const char* other_sender(SupportSide side) { return side == SupportSide::user ? "admin" : "user"; }
inline const char* seen_column(SupportSide side) {
  return side == SupportSide::user ? "seen_by_user" : "seen_by_admin";
}

}  // namespace cbn::svc
