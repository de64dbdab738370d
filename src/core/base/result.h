#pragma once

#include <string>
#include <utility>
#include <variant>

#include "core/base/assert.h"

namespace mistvale {

// The reason an operation that the outside world can make fail did not succeed.
struct Error {
  std::string message;

  friend bool operator==(const Error&, const Error&) = default;
};

// Wraps an error so that it converts into any Result<T>.
struct Unexpected {
  Error error;
};

[[nodiscard]] inline Unexpected makeError(std::string message) {
  return Unexpected{Error{std::move(message)}};
}

// A value or the reason there is none, with std::expected's member names.
template <typename T>
class [[nodiscard]] Result {
public:
  Result(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
  Result(Unexpected unexpected) : storage_(std::in_place_index<1>, std::move(unexpected.error)) {}

  bool has_value() const { return storage_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & {
    MV_ASSERT(has_value(), "Result::value(): no value");
    return std::get<0>(storage_);
  }
  const T& value() const& {
    MV_ASSERT(has_value(), "Result::value(): no value");
    return std::get<0>(storage_);
  }
  T&& value() && {
    MV_ASSERT(has_value(), "Result::value(): no value");
    return std::get<0>(std::move(storage_));
  }
  const Error& error() const {
    MV_ASSERT(!has_value(), "Result::error(): holds a value");
    return std::get<1>(storage_);
  }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  template <typename U>
  T value_or(U&& fallback) const& {
    return has_value() ? std::get<0>(storage_) : static_cast<T>(std::forward<U>(fallback));
  }

private:
  std::variant<T, Error> storage_;
};

// Success or the reason of a failure, for operations without a value.
template <>
class [[nodiscard]] Result<void> {
public:
  Result() = default;
  Result(Unexpected unexpected) : error_(std::move(unexpected.error)), failed_(true) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  const Error& error() const {
    MV_ASSERT(failed_, "Result::error(): holds a value");
    return error_;
  }

private:
  Error error_;
  bool failed_ = false;
};

}  // namespace mistvale
