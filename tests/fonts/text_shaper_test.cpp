// The order in which a shaped line's glyphs stand from left to right: the
// Unicode bidirectional algorithm's visual order, each right-to-left run
// turned round, so that the video draws what subtitle renderers draw.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fonts/text_shaper.hpp"

namespace {

using ribbonfall::fonts::ShapedLine;
using ribbonfall::fonts::TextShaper;

// Faces whose Latin, digits and Hebrew letters are one glyph each, without
// ligatures or contextual forms: one that has them all, and one that sends
// Hebrew to a fallback face and so splits a line into runs of two faces.
const std::string families[] = {"DejaVu Sans", "DejaVu Serif"};

// The glyph of each character, shaped alone.
std::vector<unsigned> glyphs_of_characters(TextShaper& shaper, const std::vector<std::string>& characters) {
    std::vector<unsigned> glyphs;
    for (const std::string& c : characters) {
        const std::vector<ShapedLine> lines = shaper.shape(c);
        EXPECT_EQ(lines.size(), 1u) << c;
        EXPECT_EQ(lines.at(0).glyphs.size(), 1u) << c;
        glyphs.push_back(lines.at(0).glyphs.at(0).index);
    }
    return glyphs;
}

TEST(TextShaperOrder, GlyphsStandInTheBidirectionalAlgorithmsVisualOrder) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> visual;  // the characters from left to right, invisible controls left out
    };
    const Case cases[] = {
        {"latin keeps its order", "abc 12", {"a", "b", "c", " ", "1", "2"}},
        {"hebrew words right to left", "שלום עולם", {"ם", "ל", "ו", "ע", " ", "ם", "ו", "ל", "ש"}},
        {"digits in hebrew stay left to right",
         "abc שלום 123",
         {"a", "b", "c", " ", "1", "2", "3", " ", "ם", "ו", "ל", "ש"}},
        {"a hebrew word first stays at the left of a left-to-right line",
         "שלום abc",
         {"ם", "ו", "ל", "ש", " ", "a", "b", "c"}},
        {"right-to-left override", "ab\u202Ecdef\u202C gh", {"a", "b", "f", "e", "d", "c", " ", "g", "h"}},
        {"left-to-right override", "\u202Dשלום\u202C", {"ש", "ל", "ו", "ם"}},
    };
    for (const std::string& family : families) {
        const std::unique_ptr<TextShaper> shaper = TextShaper::open(family);
        ASSERT_TRUE(shaper) << family;
        for (const Case& c : cases) {
            SCOPED_TRACE(family + ": " + c.name);
            const std::vector<unsigned> expected = glyphs_of_characters(*shaper, c.visual);
            const std::vector<ShapedLine> lines = shaper->shape(c.text);
            ASSERT_EQ(lines.size(), 1u);
            // Formatting characters shape to zero-width glyphs: only the ones that advance count.
            std::vector<unsigned> drawn;
            const std::vector<ribbonfall::fonts::ShapedGlyph>& glyphs = lines[0].glyphs;
            for (std::size_t i = 0; i < glyphs.size(); ++i) {
                const double next = i + 1 < glyphs.size() ? glyphs[i + 1].x : lines[0].width;
                EXPECT_LE(glyphs[i].x, next + 1e-9) << "glyph " << i << " left of the one before it";
                if (next - glyphs[i].x > 1e-6) drawn.push_back(glyphs[i].index);
            }
            EXPECT_EQ(drawn, expected);
        }
    }
}

}  // namespace
