#pragma once
// The timeline document, written straight from the scene into a sink: every
// object writes its keys in the text form's order, nothing is built first.

#include <string>
#include <string_view>

#include "danmaku/run_control.hpp"
#include "danmaku/scene.hpp"
#include "danmaku/text_form.hpp"

namespace ribbonfall::danmaku {

// Where the editor's own start timecode sits (one hour at 50 fps), whatever the rate.
inline constexpr double global_start_frames = 180000.0;

// The family the title's span names unless the request picks another.
inline constexpr std::string_view default_font_family = "OPPO Sans 4.0";

// The comment inserted into the fixed qrichtext template: unchanged, or with
// "&", "<" and ">" written as entities when escape_markup is set; either way
// without noncharacters, which are not text (so the title shows what the
// FCPXML and MLT titles show).
std::string title_html(std::string_view text, std::uint32_t font_size, std::string_view colour,
                       std::string_view font_family = default_font_family, bool escape_markup = false);

// text with "&", "<" and ">" as "&amp;", "&lt;" and "&gt;".
std::string markup_escaped(std::string_view text);

// The whole document: tracks in order, each with its gaps and clips. With a
// control, reports the share of titles written and answers false, leaving the
// document unfinished, once the control is stopped.
bool write_timeline(const Scene& scene, text_form::Sink& out, RunControl* control = nullptr);

}  // namespace ribbonfall::danmaku
