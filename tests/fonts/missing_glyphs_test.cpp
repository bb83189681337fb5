// Which characters no installed font has (fonts-noto-cjk,
// fonts-noto-color-emoji and fonts-dejavu-core are; nothing with runes or
// private-use characters of plane 16 is).

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include "fonts/missing_glyphs.hpp"

namespace {

using ribbonfall::fonts::find_missing_glyphs;
using ribbonfall::fonts::max_checked_characters;
using ribbonfall::fonts::MissingGlyphs;
using Strings = std::vector<std::string>;

const std::string runes = "ᚠᚢᚦᚨ";
const std::string private_plane16 = "\xF4\x8F\xBF\xBD";  // U+10FFFD

// Adapts a vector to the indexed accessor that find_missing_glyphs takes; the views point into
// texts, which outlives the call. With the default empty path, the installed fonts are searched,
// which the first test relies on for CJK and emoji.
MissingGlyphs missing_in(const Strings& texts, const std::filesystem::path& fonts = {}) {
    return find_missing_glyphs([&](std::size_t i) { return std::string_view(texts[i]); }, texts.size(), fonts);
}

// Encodes only three- and four-byte UTF-8, so below 0x10000 the code point must be at least 0x800.
// For example, 0xF0000 gives F3 B0 80 80.
std::string utf8(std::uint32_t c) {
    std::string out;
    if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    }
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
    return out;
}

}  // namespace

// Each case gives the total count of missing characters, those characters in order of first use,
// and the quoted texts. Each distinct text containing a missing character is quoted once, at most
// three texts in all. Line breaks inside a quoted text become single spaces, with CRLF counting as
// one break.
TEST(MissingGlyphs, NamesOnlyWhatNoInstalledFontHas) {
    struct Case {
        const char* what;
        Strings texts;
        std::uint64_t count;
        Strings characters;
        Strings comments;
    };
    const Case cases[] = {
        {"Latin, CJK and an emoji", {"hello 弹幕", "😀 ok"}, 0, {}, {}},
        {"spaces, joiners and selectors draw nothing", {"a\u3000b\u2003c\u200D\uFE0F\u00AD"}, 0, {}, {}},
        {"runes", {"好 " + runes}, 4, {"ᚠ", "ᚢ", "ᚦ", "ᚨ"}, {"好 " + runes}},
        {"a private character of plane 16",
         {"ok", "x" + private_plane16},
         1,
         {private_plane16},
         {"x" + private_plane16}},
        {"each character once, in the order of first use, each comment once",
         {"ᚢ!", "ᚢ!", "ᚠᚢ", "plain", "ᚦ"},
         3,
         {"ᚢ", "ᚠ", "ᚦ"},
         {"ᚢ!", "ᚠᚢ", "ᚦ"}},
        {"at most three comments", {"ᚠ1", "ᚠ2", "ᚠ3", "ᚠ4"}, 1, {"ᚠ"}, {"ᚠ1", "ᚠ2", "ᚠ3"}},
        {"a comment's lines on one line", {"ᚠ\nsecond\r\nthird"}, 1, {"ᚠ"}, {"ᚠ second third"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MissingGlyphs found = missing_in(c.texts);
        EXPECT_EQ(found.count, c.count);
        EXPECT_EQ(found.characters, c.characters);
        EXPECT_EQ(found.comments, c.comments);
        EXPECT_FALSE(found.capped);
    }
}

// A long text is quoted as a window around its first missing character: 10 characters before and
// 19 after, with an ellipsis on each side that was cut. With nothing before the character, the
// window instead takes 29 characters after it, so 30 characters show either way.
TEST(MissingGlyphs, CutsALongCommentAroundItsFirstMissingCharacter) {
    const std::string before(50, 'a');
    const std::string after(50, 'b');
    const MissingGlyphs found = missing_in({before + "ᚠ" + after, "ᚠ" + after});
    ASSERT_EQ(found.comments.size(), 2u);
    EXPECT_EQ(found.comments[0], "…" + std::string(10, 'a') + "ᚠ" + std::string(19, 'b') + "…");
    EXPECT_EQ(found.comments[1], "ᚠ" + std::string(29, 'b') + "…");
}

TEST(MissingGlyphs, ChecksAtMostSoManyDistinctCharacters) {
    // Private characters of plane 15, none in any font, more than are checked.
    std::string text;
    // Generates 50 more distinct plane-15 characters than are checked. The count stops at the cap
    // with capped set, so the "ᚠ" in the second text is never counted, and only
    // max_named_characters of them are named, starting with the first.
    for (std::uint32_t c = 0xF0000; c < 0xF0000 + max_checked_characters + 50; ++c) text += utf8(c);
    const MissingGlyphs found = missing_in({text, "ᚠ"});
    EXPECT_EQ(found.count, max_checked_characters);
    EXPECT_TRUE(found.capped);
    EXPECT_EQ(found.characters.size(), ribbonfall::fonts::max_named_characters);
    EXPECT_EQ(found.characters.front(), utf8(0xF0000));
}

// A temporary directory holding one link to the font fontconfig matches for a Latin family leaves
// a single font without CJK, so exactly the two CJK characters are missing.
TEST(MissingGlyphs, LooksOnlyInTheFontsOfAGivenDirectory) {
    char pattern[] = "/tmp/missing_glyphs_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path directory = pattern;
    // DejaVu Sans alone: Latin, but no CJK.
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcConfigSubstitute(config, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, wanted, &result);
    FcChar8* file = nullptr;
    ASSERT_TRUE(match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch);
    const std::filesystem::path font = reinterpret_cast<const char*>(file);
    // remove_all at the end deletes the link, not the font it points to.
    std::filesystem::create_symlink(font, directory / font.filename());
    FcPatternDestroy(match);
    FcPatternDestroy(wanted);
    FcConfigDestroy(config);

    const MissingGlyphs dejavu = missing_in({"hello 弹幕"}, directory);
    EXPECT_EQ(dejavu.characters, Strings({"弹", "幕"}));
    // A path that does not exist holds no fonts, so every character is reported.
    const MissingGlyphs none = missing_in({"ab"}, directory / "none");
    EXPECT_EQ(none.characters, Strings({"a", "b"})) << "without fonts every character is missing";
    std::filesystem::remove_all(directory);
}
