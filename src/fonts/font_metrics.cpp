#include "fonts/font_metrics.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "code_points.hpp"
#include "font_set.hpp"
#include "font_subset.hpp"

namespace ribbonfall::fonts {

namespace {

// Without any font: a Latin character is about 0.6 em, a wide one a whole em,
// and a line one em high.
constexpr double estimated_latin_em = 0.6;
constexpr double estimated_wide_em = 1.0;
constexpr double estimated_line_height_em = 1.0;

// Example: "a漢" gives 0.6 + 1.0 = 1.6 em; a combining mark after "a" adds nothing.
double estimated_width_em(const CodePoints& line) {
    double width = 0;
    for (const std::uint32_t c : line) {
        if (is_invisible(c)) continue;
        width += is_wide(c) ? estimated_wide_em : estimated_latin_em;
    }
    return width;
}

}  // namespace

// No font work happens here; the first call needing fonts opens them.
FontMetrics::FontMetrics(std::string family, Notice notice, std::filesystem::path font_directory)
    : family_(std::move(family)), notice_(std::move(notice)), font_directory_(std::move(font_directory)) {}

FontMetrics::~FontMetrics() = default;
FontMetrics::FontMetrics(FontMetrics&&) noexcept = default;
FontMetrics& FontMetrics::operator=(FontMetrics&&) noexcept = default;

// Hashing a view lets measure probe the cache without copying the text into a string.
std::size_t FontMetrics::BoxKeyHash::operator()(const BoxKeyView& key) const noexcept {
    const std::size_t text_hash = std::hash<std::string_view>{}(key.text);
    const std::size_t size_hash = std::hash<double>{}(key.pixel_size);
    return text_hash ^ (size_hash + 0x9e3779b97f4a7c15ULL + (text_hash << 6) + (text_hash >> 2));
}

void FontMetrics::load_fonts() {
    // Set before opening so a failed load is not retried on every call; fonts_ may stay null for
    // good.
    loaded_ = true;
    FontSet::Opened opened = FontSet::open(family_, std::string(stand_in_family), font_directory_);
    fonts_ = std::move(opened.fonts);
    requested_family_found_ = opened.requested_family_found;
    std::string notice;
    if (fonts_) {
        resolved_family_ = fonts_->family();
        if (!opened.requested_family_found) {
            notice = "font '" + family_ + "' is not installed; measuring with " + resolved_family_;
        }
    } else {
        notice = opened.requested_family_found ? "font '" + family_ + "' could not be loaded"
                                               : "font '" + family_ + "' is not installed";
        notice +=
            " and no other font was found; estimating text widths (0.6 em per Latin character, "
            "1 em per wide character)";
    }
    // Nothing is reported when the requested family loaded or no callback was given.
    if (!notice.empty() && notice_) notice_(notice);
}

const std::string& FontMetrics::resolved_family() {
    if (!loaded_) load_fonts();
    return resolved_family_;
}

bool FontMetrics::requested_family_installed() {
    if (!loaded_) load_fonts();
    return requested_family_found_;
}

std::string FontMetrics::subset(std::span<const char32_t> characters) {
    if (!loaded_) load_fonts();
    // Without any font there is nothing to subset, so the result is empty.
    if (!fonts_) return {};
    return subset_font_file(fonts_->main_file(), fonts_->main_index(), characters);
}

// Does not trigger loading: before the first measure this is 0.
std::size_t FontMetrics::shaping_calls() const noexcept { return fonts_ ? fonts_->shaping_calls() : 0; }

danmaku::TextBox FontMetrics::measure(std::string_view utf8_text, double pixel_size) {
    // The negated test also catches NaN; such sizes give an empty box and are not cached.
    if (!(pixel_size > 0) || !std::isfinite(pixel_size)) return {};
    if (const auto cached = boxes_.find(BoxKeyView{utf8_text, pixel_size}); cached != boxes_.end()) {
        ++cache_hits_;
        return cached->second;
    }
    if (!loaded_) load_fonts();
    const std::vector<CodePoints> lines = split_lines(utf8_text);
    double widest_em = 0;
    for (const CodePoints& line : lines) {
        widest_em = std::max(widest_em, fonts_ ? fonts_->line_width_em(line) : estimated_width_em(line));
    }
    const double line_height_em = fonts_ ? fonts_->line_height_em() : estimated_line_height_em;
    // Example with no font: "ab\ncd" at 20 px is 1.2 em × 20 = 24 px wide and 2 × 1 × 20 = 40 px
    // high.
    const danmaku::TextBox box{widest_em * pixel_size, static_cast<double>(lines.size()) * line_height_em * pixel_size};
    // Texts repeat in bursts ("233", "哈哈哈"), but most are said once: the
    // cache keeps the recent ones within a bound and starts afresh past it.
    const std::size_t bytes = utf8_text.size() + cache_entry_bytes;
    // Past the bound the whole cache is dropped rather than evicting single entries.
    if (cached_bytes_ + bytes > max_cached_bytes) {
        boxes_.clear();
        cached_bytes_ = 0;
    }
    // A text too large for the cache on its own is measured and returned but never stored.
    if (bytes <= max_cached_bytes) {
        boxes_.emplace(BoxKey{std::string(utf8_text), pixel_size}, box);
        cached_bytes_ += bytes;
    }
    return box;
}

}  // namespace ribbonfall::fonts
