#pragma once
// Font measurement as a module loaded on demand (ribbonfall-fonts.so).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "danmaku/text_metrics.hpp"
#include "fonts/missing_glyphs.hpp"
#include "fonts/text_shaper.hpp"
#include "ribbonfall/result.hpp"

namespace ribbonfall::fonts {

using NoticeFunction = void (*)(void* context, const char* remark);

inline constexpr const char* module_file = "ribbonfall-fonts.so";
inline constexpr const char* module_entry = "ribbonfall_new_font_metrics";
using ModuleEntry = danmaku::TextMetrics* (*)(const char* family, NoticeFunction notice, void* notice_context);
// Calls `each` once per installed family, in order.
inline constexpr const char* families_entry = "ribbonfall_font_families";
using FamilyFunction = void (*)(void* context, const char* family);
using FamiliesEntry = void (*)(FamilyFunction each, void* context);

// A FontMetrics for the family from the module; notice hears remarks such as
// a family that is not installed. Fails when the module cannot be loaded.
Result<std::unique_ptr<danmaku::TextMetrics>> load_font_metrics(const std::string& family,
                                                                std::function<void(const std::string&)> notice);

// The installed font families (sorted, each once) from the module.
Result<std::vector<std::string>> load_font_families();

// A shaper for the family from the module (null when no font can be loaded):
// a render draws with the fonts code its layout measured with.
inline constexpr const char* shaper_entry = "ribbonfall_open_text_shaper";
using ShaperEntry = TextShaper* (*)(const char* family);
Result<std::unique_ptr<TextShaper>> load_text_shaper(const std::string& family);

// The characters of the texts that no installed font has, from the module
// (see find_missing_glyphs).
inline constexpr const char* missing_glyphs_entry = "ribbonfall_find_missing_glyphs";
using MissingGlyphsEntry = void (*)(const TextAt* text_at, std::size_t text_count, MissingGlyphs* found);
Result<MissingGlyphs> load_missing_glyphs(const TextAt& text_at, std::size_t text_count);

}  // namespace ribbonfall::fonts
