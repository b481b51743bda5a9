/*
 * Moves steal the pointer while copies and retain() add a reference, so every non-null GRef
 * answers for exactly one g_object_unref.
 */
#pragma once
#include <glib-object.h>

#include <utility>

namespace cbn::desktop {

// Owns one GObject reference.
template <class T>
class GRef {
 public:
  GRef() = default;
  // Adopts the caller's reference without adding one; a borrowed pointer has to go through
  // retain(), or it is unreffed once too often.
  explicit GRef(T* object) : object_(object) {}
  static GRef retain(T* object) { return GRef(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }
  GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GRef& operator=(GRef&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  GRef(const GRef& other) : object_(other.object_ ? static_cast<T*>(g_object_ref(other.object_)) : nullptr) {}
  GRef& operator=(const GRef&) = delete;
  ~GRef() { reset(); }
  void reset() {
    if (object_) g_object_unref(object_);
    object_ = nullptr;
  }
  T* get() const { return object_; }

 private:
  T* object_ = nullptr;
};

}  // namespace cbn::desktop
