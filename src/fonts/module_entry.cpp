// The fonts module's one entry point: the command line loads this module only
// for a layout that measures text, so that HarfBuzz, FreeType and fontconfig
// are never mapped otherwise.

#include "fonts/font_families.hpp"
#include "fonts/font_metrics.hpp"
#include "fonts/missing_glyphs.hpp"
#include "fonts/module.hpp"
#include "fonts/text_shaper.hpp"

extern "C" __attribute__((visibility("default"))) ribbonfall::danmaku::TextMetrics* ribbonfall_new_font_metrics(
    const char* family, ribbonfall::fonts::NoticeFunction notice, void* notice_context) {
    ribbonfall::fonts::FontMetrics::Notice forward;
    if (notice) {
        forward = [notice, notice_context](const std::string& remark) { notice(notice_context, remark.c_str()); };
    }
    return new ribbonfall::fonts::FontMetrics(family, std::move(forward));
}

extern "C" __attribute__((visibility("default"))) void ribbonfall_font_families(ribbonfall::fonts::FamilyFunction each,
                                                                                void* context) {
    for (const std::string& family : ribbonfall::fonts::installed_families()) each(context, family.c_str());
}

extern "C" __attribute__((visibility("default"))) ribbonfall::fonts::TextShaper* ribbonfall_open_text_shaper(
    const char* family) {
    return ribbonfall::fonts::TextShaper::open(family).release();
}

extern "C" __attribute__((visibility("default"))) void ribbonfall_find_missing_glyphs(
    const ribbonfall::fonts::TextAt* text_at, std::size_t text_count, ribbonfall::fonts::MissingGlyphs* found) {
    *found = ribbonfall::fonts::find_missing_glyphs(*text_at, text_count);
}
