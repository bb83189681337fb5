#pragma once
// A value or an Error: how fallible operations report back. Errors travel as
// values, never as exceptions across a layer.

#include <type_traits>
#include <utility>
#include <variant>

#include "ribbonfall/error.hpp"

namespace ribbonfall {

template <class T>
class Result {
public:
    static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result failure(Error error) { return Result(std::in_place_index<1>, std::move(error)); }
    // A Status's success: nothing to hand back.
    static Result success() requires std::is_same_v<T, std::monostate> { return success(std::monostate{}); }

    // Implicit from whatever converts to one side only (a message converts
    // to an Error); otherwise use the factories above.
    template <class U>
    requires(std::is_convertible_v<U&&, T> && !std::is_convertible_v<U&&, Error>) Result(U&& value)
        : v_(std::in_place_index<0>, std::forward<U>(value)) {}
    // The two differ only in their constraints, which clang 14 takes for one
    // declaration; the unused parameter keeps them apart.
    template <class U, class = void>
    requires(std::is_convertible_v<U&&, Error> && !std::is_convertible_v<U&&, T>) Result(U&& error)
        : v_(std::in_place_index<1>, std::forward<U>(error)) {}

    bool ok() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    Error& error() & { return std::get<1>(v_); }
    const Error& error() const& { return std::get<1>(v_); }

private:
    template <std::size_t I, class V>
    Result(std::in_place_index_t<I> tag, V&& v) : v_(tag, std::forward<V>(v)) {}

    std::variant<T, Error> v_;
};

// Done, with nothing to hand back (Status::success()), or an Error.
using Status = Result<std::monostate>;

}  // namespace ribbonfall
