#include "fonts/text_shaper.hpp"

#include "code_points.hpp"
#include "font_set.hpp"
#include "fonts/font_metrics.hpp"

namespace ribbonfall::fonts {

namespace {

class FontSetShaper final : public TextShaper {
public:
    explicit FontSetShaper(std::unique_ptr<FontSet> fonts) : fonts_(std::move(fonts)) {}

    double ascender() const override { return fonts_->ascender_em(); }
    double descender() const override { return fonts_->descender_em(); }
    double line_height() const override { return fonts_->line_height_em(); }

    std::vector<ShapedLine> shape(std::string_view utf8_text) override {
        std::vector<ShapedLine> shaped;
        for (const CodePoints& line : split_lines(utf8_text)) {
            ShapedLine& out = shaped.emplace_back();
            // One glyph per code point is a first guess; the vector grows if shaping gives more.
            out.glyphs.reserve(line.size());
            // line_width_em appends the line's glyphs from left to right and returns the same
            // width that FontMetrics gives the line.
            out.width = fonts_->line_width_em(line, &out.glyphs);
        }
        return shaped;
    }

private:
    std::unique_ptr<FontSet> fonts_;
};

}  // namespace

std::unique_ptr<TextShaper> TextShaper::open(const std::string& family, const std::filesystem::path& font_directory) {
    FontSet::Opened opened = FontSet::open(family, std::string(stand_in_family), font_directory);
    if (!opened.fonts) return nullptr;
    return std::make_unique<FontSetShaper>(std::move(opened.fonts));
}

}  // namespace ribbonfall::fonts
