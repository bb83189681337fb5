#pragma once
// Emoji for players that cannot draw them (libass draws some as outlines,
// most as empty boxes): left out, or written as their short names.

#include <string>
#include <string_view>

#include "danmaku/layout.hpp"

namespace ribbonfall::danmaku {

// `text` with each emoji (a pictograph, or any character asking for emoji
// presentation, with its variation selector, skin tone, keycap, tags and
// zero-width-joined parts; a pair of regional indicators as one flag) kept,
// left out, or replaced by its short name: ":thumbsup:" for the common ones,
// ":flag_cn:" for a flag, ":emoji:" for the rest. Bytes that are not UTF-8
// are kept as they are.
std::string emoji_as(std::string_view text, EmojiForm form);

}  // namespace ribbonfall::danmaku
