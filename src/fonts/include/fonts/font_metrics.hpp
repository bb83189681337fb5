#pragma once
// Comment widths from the fonts installed on the machine: fontconfig finds
// them, FreeType loads them, HarfBuzz shapes the text.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include <danmaku/text_metrics.hpp>

namespace ribbonfall::fonts {

// Measures with this family when the requested one is not installed (Debian's fonts-noto-cjk).
inline constexpr std::string_view stand_in_family = "Noto Sans CJK SC";

class FontSet;

class FontMetrics final : public danmaku::TextMetrics, public danmaku::MeasuredFont {
public:
    using Notice = std::function<void(const std::string&)>;

    // Nothing is looked up until the first measure(), so an unused FontMetrics
    // costs nothing. notice (may be empty) hears once when the family is not
    // installed or when there is no font at all and widths are estimated.
    // font_directory: empty for the machine's fonts as fontconfig is set up,
    // otherwise only the fonts in that directory.
    explicit FontMetrics(std::string family, Notice notice = {}, std::filesystem::path font_directory = {});
    ~FontMetrics() override;
    FontMetrics(const FontMetrics&) = delete;
    FontMetrics& operator=(const FontMetrics&) = delete;
    FontMetrics(FontMetrics&&) noexcept;
    FontMetrics& operator=(FontMetrics&&) noexcept;

    // Widest line's advance and the lines' height, in pixels. Each distinct
    // (text, size) is shaped once. A size that is not a positive number gives
    // an empty box.
    danmaku::TextBox measure(std::string_view utf8_text, double pixel_size) override;

    // The family measured with: the requested one, the stand-in, or empty when
    // widths are estimated for lack of fonts. Looks the fonts up if needed.
    const std::string& resolved_family();

    // The font measured with, for a file that carries it (MeasuredFont).
    danmaku::MeasuredFont* measured_font() override { return this; }
    std::string family() override { return resolved_family(); }
    bool requested_family_installed() override;
    std::string subset(std::span<const char32_t> characters) override;

    // For tests: whether the fonts were looked up yet, and how many shaping calls were made.
    bool fonts_loaded() const noexcept { return loaded_; }
    std::size_t shaping_calls() const noexcept;
    // For tests and benchmarks: measurements answered from the cache.
    std::size_t cache_hits() const noexcept { return cache_hits_; }

    // The cache's bound: its texts plus this much for each entry.
    static constexpr std::size_t max_cached_bytes = std::size_t{8} << 20;
    static constexpr std::size_t cache_entry_bytes = 96;

private:
    struct BoxKey {
        std::string text;
        double pixel_size;
    };
    struct BoxKeyView {
        std::string_view text;
        double pixel_size;
    };
    // Lookups by string_view, so a cached text costs no copy.
    struct BoxKeyHash {
        using is_transparent = void;
        std::size_t operator()(const BoxKeyView& key) const noexcept;
        std::size_t operator()(const BoxKey& key) const noexcept {
            return (*this)(BoxKeyView{key.text, key.pixel_size});
        }
    };
    struct BoxKeyEqual {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const noexcept {
            return a.pixel_size == b.pixel_size && std::string_view(a.text) == std::string_view(b.text);
        }
    };

    void load_fonts();

    std::string family_;
    Notice notice_;
    std::filesystem::path font_directory_;
    bool loaded_ = false;
    std::unique_ptr<FontSet> fonts_;  // null after loading when there are no fonts
    std::string resolved_family_;
    bool requested_family_found_ = false;
    std::unordered_map<BoxKey, danmaku::TextBox, BoxKeyHash, BoxKeyEqual> boxes_;
    std::size_t cached_bytes_ = 0;
    std::size_t cache_hits_ = 0;
};

}  // namespace ribbonfall::fonts
