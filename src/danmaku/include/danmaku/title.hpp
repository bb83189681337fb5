#pragma once
// What each clip shows: the comment as rich-text Title HTML in its size and
// colour, and the outline settings.

#include <string>
#include <string_view>

#include "danmaku/json_value.hpp"
#include "danmaku/random.hpp"
#include "danmaku/types.hpp"

namespace danmaku {

// "#ffffff" for a plain comment (no draw); otherwise a random light colour,
// each channel drawn from 128..255 in the order red, green, blue.
std::string colour_text(const DanmakuItem& item, Random& random);

// The comment inserted unchanged into the fixed qrichtext template.
std::string title_html(std::string_view text, std::uint32_t font_size, std::string_view colour);

// The clip's "media_reference": rich text then outline settings.
json::Value build_generator_reference(std::string title_html, bool outside_stroke_enabled);

}  // namespace danmaku
