#pragma once
#include <span>
#include <string>
#include <string_view>
namespace ribbonfall::danmaku {
// A title's ink-independent box in pixels: advance width of its widest line and the height of its lines.
struct TextBox {
    double width = 0;
    double height = 0;
};

// The face a measurer measures with, as a file can carry it: subtitles embed
// it so that players draw with what the layout measured.
class MeasuredFont {
public:
    virtual ~MeasuredFont() = default;
    // The family measured with, as the font names it: the requested one, or
    // the stand-in in its place; empty when widths are estimated for lack of fonts.
    virtual std::string family() = 0;
    // Whether the requested family is installed here.
    virtual bool requested_family_installed() = 0;
    // The measured face cut down to the glyphs of these characters (sorted,
    // each once), keeping the names players match: the bytes of an OpenType
    // file. Empty when it cannot be made or would be too large to carry.
    virtual std::string subset(std::span<const char32_t> characters) = 0;
};

// Measures comment texts for layouts that need widths. Implementations cache.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    virtual TextBox measure(std::string_view utf8_text, double pixel_size) = 0;
    // The face measured with; null for a measurer of no font file.
    virtual MeasuredFont* measured_font() { return nullptr; }
};
}  // namespace ribbonfall::danmaku
