#pragma once
// How the formats' own style fields become a comment's placement, size and
// colour, shared by the readers of one site's several formats.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reading.hpp"

namespace ribbonfall::import::detail {

// A reader stops with an error past this many entries read in one file (kept
// or not), so a hostile file of entries that are all skipped cannot take
// unbounded time: twice the comments a file may give.
inline constexpr std::uint64_t max_comments_per_file = 2 * max_comments_read;

struct Style {
    double size_ratio = 1.0;
    std::string colour = "#ffffff";
    Placement placement = Placement::Scroll;
};

// NicoNico's space-separated commands (the XML's mail, the JSON's commands
// joined): ue/shita/naka, big/medium/small, colour names and #rrggbb; a later
// command of a kind wins over an earlier one, and other words (184, @5, full,
// mincho, ...) change nothing.
Style style_from_mail(std::string_view mail);

// A comment in Bilibili's terms: mode 1-3 scroll, 4 bottom, 5 top, 6 reverse,
// 7-9 drawn by a script ("scripted"); other modes, a size outside (0, 1000]
// or a colour above 0xffffff are "bad attributes". The size is in Bilibili's
// units (25 is standard).
struct BilibiliComment {
    std::string_view text;
    double time = 0;
    std::int64_t mode = 1;
    double size = 25;
    std::int64_t colour = 0xFFFFFF;
    std::optional<std::uint32_t> weight;
    std::string sender;
};
void offer_bilibili(Collector& out, BilibiliComment comment);

}  // namespace ribbonfall::import::detail
