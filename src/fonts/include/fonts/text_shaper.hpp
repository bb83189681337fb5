#pragma once
// A title's text shaped exactly as FontMetrics measures it: the same faces,
// the same fallback and the same HarfBuzz positions, with each glyph's face
// and index so that a drawer can draw what was measured.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct FT_FaceRec_;

namespace ribbonfall::fonts {

// One glyph of a shaped line: the FreeType face that draws it, its index in
// that face, and its pen position in ems from the line's start on the
// baseline (y up).
struct ShapedGlyph {
    FT_FaceRec_* face = nullptr;
    unsigned index = 0;
    double x = 0;
    double y = 0;
    // A bitmap face's strike (the colour emoji font's), selected on the face:
    // its pixels per em. 0 for an outline glyph.
    double strike_ppem = 0;
};

struct ShapedLine {
    std::vector<ShapedGlyph> glyphs;
    double width = 0;  // ems, the width FontMetrics gives the line
};

// An interface, so that a module that did not build the shaper (the renderer,
// which gets it from the fonts module) calls it without linking its code.
class TextShaper {
public:
    // The family, or the stand-in FontMetrics measures with when it is not
    // installed; null when no font can be loaded at all.
    static std::unique_ptr<TextShaper> open(const std::string& family,
                                            const std::filesystem::path& font_directory = {});

    virtual ~TextShaper() = default;

    // The main face's ascent and descent (positive below the baseline) and its
    // distance between baselines, in ems.
    virtual double ascender() const = 0;
    virtual double descender() const = 0;
    virtual double line_height() const = 0;

    // The text's lines as FontMetrics splits them, shaped. The faces stay
    // valid as long as the shaper; one thread at a time uses a shaper.
    virtual std::vector<ShapedLine> shape(std::string_view utf8_text) = 0;
};

}  // namespace ribbonfall::fonts
