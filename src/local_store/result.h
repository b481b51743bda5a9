#pragma once
// A value or the store's one error type; g++ 12 has no std::expected.
#include <cassert>
#include <utility>
#include <variant>

#include "local_store/errors.h"

namespace cbn::local_store {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}                // NOLINT: implicit on purpose
  Result(LocalStoreError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const LocalStoreError& error() const {
    assert(!ok());
    return std::get<1>(state_);
  }

 private:
  std::variant<T, LocalStoreError> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(LocalStoreError error) : error_(std::move(error)), failed_(true) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const LocalStoreError& error() const {
    assert(failed_);
    return error_;
  }

 private:
  LocalStoreError error_ = LocalStoreError::invalid("");
  bool failed_ = false;
};

}  // namespace cbn::local_store

// Early return of an error from a function that answers a Result.
#define CBN_TRY(expr)                                          \
  do {                                                         \
    auto cbn_try_result_ = (expr);                             \
    if (!cbn_try_result_.ok()) return cbn_try_result_.error(); \
  } while (false)

#define CBN_CONCAT_INNER(a, b) a##b
#define CBN_CONCAT(a, b) CBN_CONCAT_INNER(a, b)
#define CBN_ASSIGN_OR_RETURN(lhs, expr) CBN_ASSIGN_OR_RETURN_IMPL(CBN_CONCAT(cbn_result_, __LINE__), lhs, expr)
#define CBN_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                              \
  if (!tmp.ok()) return tmp.error();              \
  lhs = std::move(tmp).value()
