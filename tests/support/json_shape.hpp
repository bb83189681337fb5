/*
 * Walks a value and a schema together, depth first, and stops at the first mismatch it meets,
 * naming its place as a slash path of member names and array indices. The four-argument form
 * carries the whole schema as `root` so that every "$ref", however deep, resolves against the same
 * "$defs"; the two-argument form starts a walk with the schema as its own root.
 */
#pragma once
// A JSON value checked against the part of JSON Schema the page's shape files
// use: type, enum, properties, required, additionalProperties: false, items,
// minItems, maxItems, pattern and "$ref" to "#/$defs/NAME".

#include <regex>
#include <string>

#include <nlohmann/json.hpp>

namespace ribbonfall::testing {

// The first place `value` leaves `schema`'s shape ("titles/0/colour: ..."), empty when it keeps it.
inline std::string shape_fault(const nlohmann::json& value, const nlohmann::json& schema, const nlohmann::json& root,
                               const std::string& at = "") {
    // A reference stands for the whole node: no other keyword beside it is checked, and the path
    // stays the same, so faults inside the definition read as faults at this place. The name is
    // whatever follows "#/$defs/", and root.at throws when there is no such definition.
    if (const auto ref = schema.find("$ref"); ref != schema.end()) {
        const std::string name = ref->get<std::string>().substr(std::string("#/$defs/").size());
        return shape_fault(value, root.at("$defs").at(name), root, at);
    }
    // At the top the path is empty, so a fault there reads "/: ...".
    const auto fault = [&at](const std::string& what) { return (at.empty() ? "/" : at) + ": " + what; };
    // Checked before the type, so a value outside the list is reported as such even when its type
    // is also wrong.
    if (const auto words = schema.find("enum"); words != schema.end()) {
        if (std::find(words->begin(), words->end(), value) == words->end()) return fault("not one of " + words->dump());
    }
    if (const auto type = schema.find("type"); type != schema.end()) {
        const std::string kind = type->get<std::string>();
        // A type word outside these six keeps nothing, so every value fails against it; "integer"
        // takes only values held as integers, "number" takes integers and floats alike.
        const bool kept = kind == "object"    ? value.is_object()
                          : kind == "array"   ? value.is_array()
                          : kind == "integer" ? value.is_number_integer()
                          : kind == "number"  ? value.is_number()
                          : kind == "string"  ? value.is_string()
                          : kind == "boolean" ? value.is_boolean()
                                              : false;
        if (!kept) return fault("not " + kind + ": " + value.dump());
    }
    if (const auto pattern = schema.find("pattern"); pattern != schema.end()) {
        if (!std::regex_search(value.get<std::string>(), std::regex(pattern->get<std::string>()))) {
            return fault("does not match " + pattern->get<std::string>());
        }
    }
    // All required members are checked before any member's own shape, so a missing member is
    // reported ahead of a faulty one that is present.
    if (value.is_object()) {
        const nlohmann::json properties = schema.value("properties", nlohmann::json::object());
        for (const auto& key : schema.value("required", nlohmann::json::array())) {
            if (!value.contains(key.get<std::string>())) return fault("no " + key.get<std::string>());
        }
        for (const auto& [key, member] : value.items()) {
            if (!properties.contains(key)) {
                // A member with no property schema passes unless additionalProperties is false; it
                // is never walked into.
                if (!schema.value("additionalProperties", true)) return fault("unknown member " + key);
                continue;
            }
            if (auto inner = shape_fault(member, properties.at(key), root, at + "/" + key); !inner.empty())
                return inner;
        }
    }
    if (value.is_array()) {
        if (value.size() < schema.value("minItems", std::size_t{0})) return fault("too few items");
        // With no maxItems the default is the array's own size, which can never trip the check.
        if (value.size() > schema.value("maxItems", value.size())) return fault("too many items");
        if (const auto items = schema.find("items"); items != schema.end()) {
            for (std::size_t i = 0; i < value.size(); ++i) {
                // Every item is checked against the one items schema, the path gaining its index,
                // as in titles/0/colour.
                if (auto inner = shape_fault(value[i], *items, root, at + "/" + std::to_string(i)); !inner.empty()) {
                    return inner;
                }
            }
        }
    }
    // Empty means the value keeps the shape all the way down.
    return {};
}

inline std::string shape_fault(const nlohmann::json& value, const nlohmann::json& schema) {
    return shape_fault(value, schema, schema);
}

}  // namespace ribbonfall::testing
