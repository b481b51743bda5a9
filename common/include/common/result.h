#pragma once
// A value or an error, the one result type of every library here (g++ 12 has
// no std::expected). Each library names its own error type once:
// local_store::Result<T> carries a LocalStoreError, sso::SsoResult<T> and the
// argument readers a plain text.
#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace cbn {

// Marks a value as the error, for the rare result whose value and error
// types could be mistaken for each other.
template <class E>
struct Failure {
  E error;
};
template <class E>
Failure<std::decay_t<E>> failure(E&& error) {
  return {std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  // Implicit on purpose: a function answers `return value;` or `return error;`.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  template <class V = E>
  requires(!std::is_convertible_v<V, T>) Result(E error)
      : state_(std::in_place_index<1>, std::move(error)) {}                     // NOLINT
  Result(Failure<E> f) : state_(std::in_place_index<1>, std::move(f.error)) {}  // NOLINT

  static Result fail(E error) { return Result(Failure<E>{std::move(error)}); }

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

  const E& error() const {
    assert(!ok());
    return std::get<1>(state_);
  }

 private:
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}         // NOLINT
  Result(Failure<E> f) : state_(std::in_place_index<1>, std::move(f.error)) {}  // NOLINT

  static Result fail(E error) { return Result(std::move(error)); }

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const E& error() const {
    assert(!ok());
    return std::get<1>(state_);
  }

 private:
  std::variant<std::monostate, E> state_;
};

}  // namespace cbn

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
