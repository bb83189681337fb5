#include "fonts/text_shaper.hpp"

#include "code_points.hpp"
#include "font_set.hpp"
#include "fonts/font_metrics.hpp"

namespace ribbonfall::fonts {

TextShaper::TextShaper(std::unique_ptr<FontSet> fonts) : fonts_(std::move(fonts)) {}

TextShaper::~TextShaper() = default;

std::unique_ptr<TextShaper> TextShaper::open(const std::string& family, const std::filesystem::path& font_directory) {
    FontSet::Opened opened = FontSet::open(family, std::string(stand_in_family), font_directory);
    if (!opened.fonts) return nullptr;
    return std::unique_ptr<TextShaper>(new TextShaper(std::move(opened.fonts)));
}

double TextShaper::ascender() const { return fonts_->ascender_em(); }
double TextShaper::descender() const { return fonts_->descender_em(); }
double TextShaper::line_height() const { return fonts_->line_height_em(); }

std::vector<ShapedLine> TextShaper::shape(std::string_view utf8_text) {
    std::vector<ShapedLine> shaped;
    for (const CodePoints& line : split_lines(utf8_text)) {
        ShapedLine& out = shaped.emplace_back();
        out.glyphs.reserve(line.size());
        out.width = fonts_->line_width_em(line, &out.glyphs);
    }
    return shaped;
}

}  // namespace ribbonfall::fonts
