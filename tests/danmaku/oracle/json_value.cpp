/*
 * Implements object insertion and lookup and the throwing accessors of the value tree. An object
 * keeps its members in a vector sorted by key; set binary-searches for the slot and find uses the
 * same comparison. Value wraps a variant whose alternative order gives its Kind.
 */
#include "json_value.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ribbonfall::danmaku::json {

Object::Object(std::initializer_list<Entry> members) {
    members_.reserve(members.size());
    // Each entry goes through set, so a repeated key keeps its last value and keys given out of
    // order still end up sorted.
    for (const auto& member : members) set(member.key, std::move(member.value));
}

void Object::set(std::string_view key, Value value) {
    // Builders mostly insert in key order already.
    if (members_.empty() || std::string_view(members_.back().first) < key) {
        members_.emplace_back(std::string(key), std::move(value));
        return;
    }
    auto at = std::lower_bound(members_.begin(), members_.end(), key,
                               [](const Member& m, std::string_view k) { return std::string_view(m.first) < k; });
    if (at != members_.end() && at->first == key) {
        at->second = std::move(value);
    } else {
        members_.emplace(at, std::string(key), std::move(value));
    }
}

const Value* Object::find(std::string_view key) const {
    auto at = std::lower_bound(members_.begin(), members_.end(), key,
                               [](const Member& m, std::string_view k) { return std::string_view(m.first) < k; });
    return at != members_.end() && at->first == key ? &at->second : nullptr;
}

// Non-finite doubles are stored as null, since JSON text has no form for them.
Value::Value(double d) {
    if (std::isfinite(d)) {
        v_ = d;
    } else {
        v_ = nullptr;
    }
}

const Value* Value::find(std::string_view key) const {
    const auto* object = std::get_if<Object>(&v_);
    return object ? object->find(key) : nullptr;
}

// Throws rather than returning null, so a wrong path in a test fails at the lookup.
const Value& Value::operator[](std::string_view key) const {
    const Value* v = find(key);
    if (!v) throw std::out_of_range("no member \"" + std::string(key) + "\"");
    return *v;
}

const Value& Value::operator[](std::size_t index) const { return as_array().at(index); }

}  // namespace ribbonfall::danmaku::json
