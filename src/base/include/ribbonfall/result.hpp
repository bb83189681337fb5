#pragma once
// A value or an error: how fallible operations report back. Errors travel as
// values, never as exceptions across a layer.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace ribbonfall {

template <class T, class E = std::string>
class Result {
public:
    static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result failure(E error) { return Result(std::in_place_index<1>, std::move(error)); }

    // Implicit from whatever converts to one side only; otherwise use the
    // factories above.
    template <class U>
    requires(std::is_convertible_v<U&&, T> && !std::is_convertible_v<U&&, E>) Result(U&& value)
        : v_(std::in_place_index<0>, std::forward<U>(value)) {}
    // With T == E the two differ only in their constraints, which clang 14
    // takes for one declaration; the unused parameter keeps them apart.
    template <class U, class = void>
    requires(std::is_convertible_v<U&&, E> && !std::is_convertible_v<U&&, T>) Result(U&& error)
        : v_(std::in_place_index<1>, std::forward<U>(error)) {}

    bool ok() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    E& error() & { return std::get<1>(v_); }
    const E& error() const& { return std::get<1>(v_); }

private:
    template <std::size_t I, class V>
    Result(std::in_place_index_t<I> tag, V&& v) : v_(tag, std::forward<V>(v)) {}

    std::variant<T, E> v_;
};

}  // namespace ribbonfall
