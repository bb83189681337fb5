#pragma once
// The request's fields, one row each: the key as the request's JSON names it,
// the numbers it takes, its default, the command-line option that sets it
// with that option's help line, and the page's name for it. Decoding checks
// values against the rows' limits, `request_limits` serves their limits and
// defaults, the command line builds its options and words its refusals from
// them, and the page is built with their labels. A new field is one row here
// and its use: the member that holds it and the reader that fills it.

#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "danmaku/defaults.hpp"
#include "danmaku/layout.hpp"
#include "danmaku/limits.hpp"

namespace ribbonfall::danmaku {

enum class FieldKind : std::uint8_t {
    Number,
    Whole,
    NumberPair,
    WholePair,
    Text,
    Texts,
    Choice,
    Switch,
};

// What a field left out takes, for comments of one source.
struct FieldDefaults {
    RequestDefaults request;
    LayoutOptions layout;
    Overflow overflow = drawn_overflow;
};

struct Field {
    // limit.key is the field's key ("duration_seconds", "layout.gap",
    // "import.offset"); its bounds apply to numbers (each of a pair).
    FieldLimit limit;
    FieldKind kind = FieldKind::Number;
    // The option that sets it, as CLI11 takes its names ("-d,--duration");
    // empty when none does.
    std::string_view option = {};
    // The option's value in its help ("SECONDS [{default}]"), and its help
    // line; "{default}" in either stands for the default.
    std::string_view value_name = {};
    std::string_view help = {};
    // For a pair: what its two numbers are and the rule between them, as a
    // refusal names them ("top and bottom", "top must be below bottom").
    std::string_view parts = {};
    std::string_view order = {};
    // The page's name for it ("时长"), the unit it puts after a number
    // (" 秒"), and how many times the request's value it shows (a share as
    // a percentage: 100).
    std::string_view label = {};
    std::string_view unit = {};
    double scale = 1;
    // The form's own name for a top-level field ("count"), when it has one.
    std::string_view form_name = {};
    // Its value where the request leaves it out; null for none.
    nlohmann::json (*fallback)(const FieldDefaults&) = nullptr;

    std::string_view key() const { return limit.key; }
    bool numeric() const {
        return kind == FieldKind::Number || kind == FieldKind::Whole || kind == FieldKind::NumberPair ||
               kind == FieldKind::WholePair;
    }
    // The long option ("--duration"); empty when no option sets it.
    std::string_view flag() const;
};

// Every field, in the request's order: top level, then "layout.", then "import.".
std::span<const Field> request_field_table();
// The row for `key`; null for a key no row has.
const Field* find_field(std::string_view key);

// The default as the command line writes it: "0.15", "50:80", "OPPO Sans 4.0";
// empty for a field without one.
std::string default_text(const Field& field, const FieldDefaults& defaults = {});
// `text` with "{default}" replaced by the field's default.
std::string with_default(std::string_view text, const Field& field);

// {KEY: {"label", "unit", "scale", "option"}} (and the form's own names), for the page.
nlohmann::json field_labels_json();

}  // namespace ribbonfall::danmaku
