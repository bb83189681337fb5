#pragma once
// One JSON object of the request decoded from a table of its keys: each key
// with the reader that checks its value (kind, and range from the limits
// table) and stores it. The table's order is the order keys are read in and
// the order the known keys are listed when an unknown one is refused.

#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "danmaku/limits.hpp"

namespace ribbonfall::danmaku::object_table {

// Who must give the key.
enum class Need : std::uint8_t {
    Optional,
    Required,
    // Required, except that an import may leave it out (the timeline then ends with its last title).
    RequiredUnlessImport,
    // Read and required only for comments drawn from the levels; an import's request is not read for it.
    Drawn,
};

template <class Target>
struct Member {
    std::string_view key;
    // Throws a refusal (or the decoder's own error) naming the key and the value.
    void (*read)(const nlohmann::json& value, Target& target);
    Need need = Need::Optional;

    bool used(bool importing) const { return !(importing && need == Need::Drawn); }
    bool required(bool importing) const {
        if (need == Need::Optional) return false;
        return !importing || need == Need::Required;
    }
};

// "mode, frame, speed": the keys in the table's order.
template <class Target>
std::string key_list(std::span<const Member<Target>> table) {
    std::string keys;
    for (const Member<Target>& member : table) {
        if (!keys.empty()) keys += ", ";
        keys += member.key;
    }
    return keys;
}

template <class Target>
const Member<Target>* find_member(std::span<const Member<Target>> table, std::string_view key) {
    for (const Member<Target>& member : table) {
        if (member.key == key) return &member;
    }
    return nullptr;
}

// A key the table does not hold is a mistake (a misspelt option would
// otherwise be ignored without a word): "layout has no option "spead" (known: …)".
template <class Target>
void refuse_unknown_keys(const nlohmann::json& object, std::string_view object_name,
                         std::span<const Member<Target>> table) {
    for (const auto& [key, value] : object.items()) {
        if (find_member(table, key)) continue;
        throw Error::refused(std::string(object_name) + " has no option \"" + key + "\" (known: " + key_list(table) +
                             ")");
    }
}

// Reads every key the object gives that the request uses, in the table's order.
template <class Target>
void read_members(const nlohmann::json& object, std::span<const Member<Target>> table, Target& target,
                  bool importing = false) {
    for (const Member<Target>& member : table) {
        if (!member.used(importing)) continue;
        if (const auto at = object.find(member.key); at != object.end()) member.read(*at, target);
    }
}

// The first key the request must give and does not.
template <class Target>
const Member<Target>* first_missing(const nlohmann::json& object, std::span<const Member<Target>> table,
                                    bool importing) {
    for (const Member<Target>& member : table) {
        if (member.required(importing) && !object.contains(member.key)) return &member;
    }
    return nullptr;
}

}  // namespace ribbonfall::danmaku::object_table
