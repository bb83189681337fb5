// The font a subtitle file carries: the measured face cut to the characters
// used, encoded as an ASS [Fonts] entry, decoded again as a player reads it.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "danmaku/targets.hpp"
#include "fonts/font_metrics.hpp"

namespace {

using ribbonfall::fonts::FontMetrics;

// SSA's encoding read back: 4 characters (6 bits + 33 each) to 3 bytes, a
// last 2 or 3 characters to 1 or 2 bytes; each line at most 80 characters.
std::string decode_entry(const std::string& lines, std::string& file_name) {
    std::string bytes;
    std::string chars;
    std::size_t at = 0;
    bool first = true;
    while (at < lines.size()) {
        const std::size_t end = lines.find('\n', at);
        const std::string line = lines.substr(at, end - at);
        at = end == std::string::npos ? lines.size() : end + 1;
        if (first) {
            EXPECT_EQ(line.rfind("fontname: ", 0), 0u) << line;
            file_name = line.substr(10);
            first = false;
            continue;
        }
        EXPECT_LE(line.size(), 80u);
        chars += line;
        // Every line but the last is full.
        if (at < lines.size()) {
            EXPECT_EQ(line.size(), 80u);
        }
    }
    EXPECT_NE(chars.size() % 4, 1u);
    for (std::size_t i = 0; i < chars.size(); i += 4) {
        const std::size_t n = std::min<std::size_t>(4, chars.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int six = k < n ? chars[i + k] - 33 : 0;
            EXPECT_TRUE(six >= 0 && six < 64) << i + k;
            group = (group << 6) | static_cast<std::uint32_t>(six & 63);
        }
        for (std::size_t k = 0; k + 1 < n; ++k) bytes += static_cast<char>((group >> (16 - 8 * k)) & 0xFF);
    }
    return bytes;
}

}  // namespace

TEST(FontSubset, TheCarriedFontHoldsTheGlyphsUsedUnderTheMeasuredFamily) {
    FontMetrics metrics("OPPO Sans 4.0");  // not installed: the stand-in is measured and cut
    ribbonfall::danmaku::MeasuredFont* font = metrics.measured_font();
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->requested_family_installed());
    const std::vector<char32_t> used = {U'A', U'g', U'\u5F39', U'\u5E55'};  // "Ag弹幕"
    const ribbonfall::danmaku::EmbeddedFont embedded{font->family(), font->subset(used)};
    ASSERT_FALSE(embedded.bytes.empty());
    // The whole face is some megabytes; four glyphs and the tables around them far less.
    EXPECT_LT(embedded.bytes.size(), 64u * 1024);

    // Lengths that leave 0, 1 and 2 bytes over all read back.
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
        ribbonfall::danmaku::EmbeddedFont part = embedded;
        part.bytes.resize(embedded.bytes.size() - cut);
        ribbonfall::danmaku::text_form::StringSink sink;
        ribbonfall::danmaku::write_ass_font(part, sink);
        std::string file_name;
        EXPECT_EQ(decode_entry(sink.str(), file_name), part.bytes) << cut;
        EXPECT_EQ(file_name, "NotoSansCJKSC_0.ttf");
    }

    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(embedded.bytes.data()),
                                 static_cast<FT_Long>(embedded.bytes.size()), 0, &face),
              0);
    // A player matches the style's font name against the family the font states.
    EXPECT_EQ(std::string(face->family_name), embedded.family);
    for (const char32_t c : used) EXPECT_NE(FT_Get_Char_Index(face, c), 0u) << static_cast<std::uint32_t>(c);
    for (const char32_t c : {U'B', U'\u4E2D'}) EXPECT_EQ(FT_Get_Char_Index(face, c), 0u);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
