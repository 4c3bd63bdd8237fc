// The result of a runtime call that can fail: its value, or the text that says why it failed.
// Texts are the lines a user reads ("recorder has no outlet 2"), without a "vyr: " prefix.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vyr {

// Why a call failed. Made with fail("..."), it converts to any Result.
struct Error {
    std::string text;
};

inline Error fail(std::string text) {
    return Error{std::move(text)};
}

template <typename T> class [[nodiscard]] Result {
  public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // The value; only after ok().
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    // The value, or `other` after a failure.
    T value_or(T other) const { return ok() ? value() : std::move(other); }
    // Why it failed; empty after a success.
    const std::string& error() const {
        static const std::string none;
        return ok() ? none : std::get<1>(v_).text;
    }

  private:
    std::variant<T, Error> v_;
};

template <> class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error e) : failed_(true), error_(std::move(e.text)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }

  private:
    bool failed_ = false;
    std::string error_;
};

} // namespace vyr
