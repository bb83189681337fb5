/*
 * Turns a BilibiliComment into a Collector::offer, skipping bad or scripted modes, sizes and
 * colours, mapping modes 4, 5 and 6 to bottom, top and reverse with all others scrolling, and
 * giving the size as a ratio of 25.
 */
#include "styles.hpp"

#include <utility>

namespace ribbonfall::import::detail {

void offer_bilibili(Collector& out, BilibiliComment comment) {
    if (comment.mode < 1 || comment.mode > 9) return out.skip("bad attributes");
    if (comment.mode >= 7) return out.skip("scripted");
    constexpr double max_font_size = 1000;
    // !(size > 0) also refuses NaN.
    if (!(comment.size > 0) || comment.size > max_font_size || comment.colour < 0 || comment.colour > 0xFFFFFF) {
        return out.skip("bad attributes");
    }
    Placement placement = Placement::Scroll;
    if (comment.mode == 4) placement = Placement::Bottom;
    if (comment.mode == 5) placement = Placement::Top;
    if (comment.mode == 6) placement = Placement::Reverse;
    // A size of 36 gives a ratio of 1.44.
    out.offer(comment.text, comment.time, comment.size / 25, colour_hex(static_cast<std::uint32_t>(comment.colour)),
              placement, comment.weight, std::move(comment.sender));
}

}  // namespace ribbonfall::import::detail
