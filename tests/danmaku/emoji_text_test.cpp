// Emoji left out of subtitles or written as their short names.

#include <gtest/gtest.h>

#include "danmaku/emoji_text.hpp"

using ribbonfall::danmaku::emoji_as;
using ribbonfall::danmaku::EmojiForm;

namespace {

struct Case {
    const char* text;
    const char* dropped;
    const char* named;
};

}  // namespace

TEST(EmojiText, WholeSequencesGoOrBecomeOneName) {
    const Case cases[] = {
        {"plain 弹幕 text", "plain 弹幕 text", "plain 弹幕 text"},
        {"😀hi", "hi", ":grinning:hi"},
        {"good👍🎉", "good", "good:thumbsup::tada:"},
        // A skin tone, a presentation selector and a keycap belong to the emoji before them.
        {"a👍🏽b", "ab", "a:thumbsup:b"},
        {"❤️ love", " love", ":heart: love"},
        {"1️⃣", "", ":emoji:"},
        // A zero-width-joined family is one emoji; two regional indicators are one flag.
        {"x👨‍👩‍👧y", "xy", "x:emoji:y"},
        {"go🇨🇳!", "go!", "go:flag_cn:!"},
        // Characters that show as text unless asked otherwise stay text.
        {"❤ © ™ ★", "❤ © ™ ★", "❤ © ™ ★"},
        {"⭐⚡", "", ":star::emoji:"},
        // A joiner at the end and bytes that are not UTF-8 are kept as they are.
        {"🔥\u200D", "", ":fire:"},
        {"🔥\u200D\nnext", "\nnext", ":fire:\nnext"},
        {"a\xFF\xC3", "a\xFF\xC3", "a\xFF\xC3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(emoji_as(c.text, EmojiForm::Keep), c.text);
        EXPECT_EQ(emoji_as(c.text, EmojiForm::Drop), c.dropped) << c.text;
        EXPECT_EQ(emoji_as(c.text, EmojiForm::Text), c.named) << c.text;
    }
}
