#pragma once
// The engine's default values, beside its limits: what the form starts from,
// what the command line takes when a flag is left out, and what a layout
// option left out of the request means. The page reads them from
// `request_limits` (defaults_json), the command line's help prints them.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "danmaku/layout.hpp"

namespace ribbonfall::danmaku {

// The nine fields' values where the form or the command line leaves one out.
// A request sent whole has no defaults: decoding asks for each field.
struct RequestDefaults {
    std::uint64_t total_danmaku = 200;
    double colorful_ratio = 0.3;
    bool outside_stroke_enabled = true;
    double duration_seconds = 8;
    double frame_rate = 50;
};

inline constexpr RequestDefaults request_defaults{};

// Where the request's "layout" leaves an option out, drawn comments take
// LayoutOptions' own values. A comment that finds no room in the lanes waits
// for it when drawn, and is dropped when imported, as its time is the video's.
inline constexpr Overflow drawn_overflow = Overflow::Delay;
inline constexpr Overflow imported_overflow = Overflow::Drop;

// The layout of an import where the request's "layout" leaves an option out:
// lanes, on as few tracks as are on screen at once (a recording of thousands
// of comments on one track each is more than an editor opens).
LayoutOptions imported_layout();

// A number in its shortest exact form: "0.15", "2", "1920".
std::string shortest(double value);

// The defaults as `request_limits` answers them under "defaults":
// {"request": {FIELD: value}, "layout": {KEY: value}, "imported_layout": {KEY: value}},
// layout keys and values as the request's "layout" takes them (pairs as lists,
// choices as their words), and "cross_width_seconds", the time a scrolling
// title takes to move one frame width when neither speed nor cross_seconds is given.
nlohmann::json defaults_json();

}  // namespace ribbonfall::danmaku
