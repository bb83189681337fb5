#pragma once
// A JSON value tree whose objects keep their keys in ascending byte order.
// Integers and floats stay distinct kinds because the text form writes them
// differently (60 versus 60.0).

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ribbonfall::danmaku::json {

class Value;
using Array = std::vector<Value>;

struct Entry;

class Object {
public:
    using Member = std::pair<std::string, Value>;

    Object() = default;
    Object(std::initializer_list<Entry> members);

    // Inserts in key order; an existing key has its value replaced.
    void set(std::string_view key, Value value);
    const Value* find(std::string_view key) const;
    const std::vector<Member>& members() const { return members_; }
    // Defined below Value: they need it complete.
    bool empty() const;
    std::size_t size() const;

    friend bool operator==(const Object&, const Object&);

private:
    std::vector<Member> members_;
};

class Value {
public:
    // Sequence and Map are JSON's array and object (the names Array and Object are the types).
    enum class Kind { Null, Bool, Int, UInt, Float, String, Sequence, Map };

    Value() : v_(nullptr) {}
    Value(std::nullptr_t) : v_(nullptr) {}
    Value(bool b) : v_(b) {}
    template <std::signed_integral T>
    Value(T i) : v_(static_cast<std::int64_t>(i)) {}
    template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>) Value(T u) : v_(static_cast<std::uint64_t>(u)) {}
    Value(double d);  // NaN and infinities become null
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Object o) : v_(std::move(o)) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool as_bool() const { return std::get<bool>(v_); }
    std::int64_t as_int() const { return std::get<std::int64_t>(v_); }
    std::uint64_t as_uint() const { return std::get<std::uint64_t>(v_); }
    double as_float() const { return std::get<double>(v_); }
    const std::string& as_string() const { return std::get<std::string>(v_); }
    const Array& as_array() const { return std::get<Array>(v_); }
    const Object& as_object() const { return std::get<Object>(v_); }

    // Member lookup on an object (nullptr when absent or not an object).
    const Value* find(std::string_view key) const;
    // Path lookup for readers of documents: throws std::out_of_range when absent.
    const Value& operator[](std::string_view key) const;
    const Value& operator[](std::size_t index) const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> v_;
};

inline bool Object::empty() const { return members_.empty(); }
inline std::size_t Object::size() const { return members_.size(); }
inline bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

// One member in a braced object literal. The value is mutable so that the
// literal's values are moved into the object rather than copied.
struct Entry {
    std::string_view key;
    mutable Value value;
};

// An array built from its elements by moving them in (a braced vector would copy).
template <class... Elements>
Array array(Elements&&... elements) {
    Array a;
    a.reserve(sizeof...(elements));
    (a.emplace_back(std::forward<Elements>(elements)), ...);
    return a;
}

}  // namespace ribbonfall::danmaku::json
