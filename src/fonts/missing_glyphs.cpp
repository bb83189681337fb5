/*
 * Finds the characters of a set of texts that no available font can draw. First the character sets
 * of every font fontconfig lists are merged into one set, a single time per call. Then each text
 * is flattened to one line, and each glyph-drawing character is looked up once in the merged set,
 * up to max_checked_characters distinct ones. Missing characters are counted, the first few are
 * kept as UTF-8, and the first distinct texts that hold one are kept as short excerpts.
 */
#include "fonts/missing_glyphs.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_set>

#include <fontconfig/fontconfig.h>
#include <hb.h>

#include "code_points.hpp"

namespace ribbonfall::fonts {

namespace {

struct ConfigRelease {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct PatternRelease {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetRelease {
    void operator()(FcObjectSet* objects) const { FcObjectSetDestroy(objects); }
};
struct FontSetRelease {
    void operator()(FcFontSet* fonts) const { FcFontSetDestroy(fonts); }
};
struct CharSetRelease {
    void operator()(FcCharSet* characters) const { FcCharSetDestroy(characters); }
};
using CharSet = std::unique_ptr<FcCharSet, CharSetRelease>;

// Fontconfig XML that only sets a cache directory under the user's XDG cache, for a config that is
// built from scratch for one font directory.
constexpr FcChar8 user_cache_setup[] =
    R"(<?xml version="1.0"?><fontconfig><cachedir prefix="xdg">fontconfig</cachedir></fontconfig>)";

std::unique_ptr<FcConfig, ConfigRelease> open_config(const std::filesystem::path& font_directory) {
    // A setup of its own, as FontSet has: nothing shared with a measurer on another thread.
    if (font_directory.empty()) return std::unique_ptr<FcConfig, ConfigRelease>(FcInitLoadConfigAndFonts());
    std::unique_ptr<FcConfig, ConfigRelease> config(FcConfigCreate());
    if (!config) return config;
    // FcFalse keeps parse problems quiet; the font directory is added whether or not this parse
    // succeeds.
    FcConfigParseAndLoadFromMemory(config.get(), user_cache_setup, FcFalse);
    FcConfigAppFontAddDir(config.get(), reinterpret_cast<const FcChar8*>(font_directory.c_str()));
    return config;
}

// Every character some installed font has; empty without fonts.
CharSet installed_characters(const std::filesystem::path& font_directory) {
    // The empty set is made before the config, so every early return still hands back a set
    // (empty) rather than null, unless creating the set fails.
    CharSet all(FcCharSetCreate());
    const auto config = open_config(font_directory);
    if (!all || !config) return all;
    const std::unique_ptr<FcPattern, PatternRelease> pattern(FcPatternCreate());
    // An empty pattern matches every font, and only the charset is asked for, so the list is
    // small.
    const std::unique_ptr<FcObjectSet, ObjectSetRelease> objects(FcObjectSetBuild(FC_CHARSET, nullptr));
    if (!pattern || !objects) return all;
    const std::unique_ptr<FcFontSet, FontSetRelease> list(FcFontList(config.get(), pattern.get(), objects.get()));
    if (!list) return all;
    for (int i = 0; i < list->nfont; ++i) {
        FcCharSet* characters = nullptr;
        if (FcPatternGetCharSet(list->fonts[i], FC_CHARSET, 0, &characters) == FcResultMatch) {
            // The union grows font by font; a font without a charset entry adds nothing.
            FcCharSetMerge(all.get(), characters, nullptr);
        }
    }
    return all;
}

hb_unicode_general_category_t category(std::uint32_t c) {
    return hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
}

// Spaces HarfBuzz makes from another space's width when a face lacks them.
bool has_space_fallback(std::uint32_t c) {
    return c == 0x20 || c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Default ignorable code points that are not format characters: HarfBuzz hides them.
bool is_hidden(std::uint32_t c) {
    return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) ||
           c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFFA0 || (c >= 0xE0000 && c <= 0xE0FFF);
}

// Encodes by range with 1 to 4 bytes; for example, U+00E9 gives 0xC0|0x03 = 0xC3, then 0x80|0x29 =
// 0xA9.
void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The text on one line, cut to about max_comment_characters around `at`,
// with "…" where something was left out.
std::string comment_excerpt(const CodePoints& text, std::size_t at) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    // Worked example with max 30: for a 50-character text and at = 20, begin = 20 − 10 = 10 and
    // end = 40, with "…" on both sides. For at = 45, begin = 35 is clamped to 20 and end = 50, so
    // only a leading "…" is added.
    if (end > max_comment_characters) {
        // A little of what comes before the character, the rest after it.
        begin = at > max_comment_characters / 3 ? at - max_comment_characters / 3 : 0;
        // Clamping keeps the window inside the text when the character is near its end.
        begin = std::min(begin, text.size() - max_comment_characters);
        end = begin + max_comment_characters;
    }
    std::string out = begin > 0 ? "…" : "";
    for (std::size_t i = begin; i < end; ++i) append_utf8(out, text[i]);
    if (end < text.size()) out += "…";
    return out;
}

// A text's characters on one line: its lines joined by spaces.
CodePoints one_line(std::string_view text) {
    CodePoints joined;
    for (const CodePoints& line : split_lines(text)) {
        // A space between lines means that words from different lines do not run together in an
        // excerpt.
        if (!joined.empty()) joined.push_back(U' ');
        joined.insert(joined.end(), line.begin(), line.end());
    }
    return joined;
}

// Whether a character draws no glyph of its own, so has nothing to miss.
bool draws_no_glyph(std::uint32_t c) {
    if (is_hidden(c)) return true;
    switch (category(c)) {
    case HB_UNICODE_GENERAL_CATEGORY_CONTROL:
    case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
    case HB_UNICODE_GENERAL_CATEGORY_LINE_SEPARATOR:
    case HB_UNICODE_GENERAL_CATEGORY_PARAGRAPH_SEPARATOR: return true;
    // A space separator that HarfBuzz cannot build from another space needs a glyph of its own, so
    // it can be missing.
    case HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR: return has_space_fallback(c);
    default: return false;
    }
}

}  // namespace

MissingGlyphs find_missing_glyphs(const TextAt& text_at, std::size_t text_count,
                                  const std::filesystem::path& font_directory) {
    MissingGlyphs found;
    // With no texts there is nothing to look up, and the font scan is skipped.
    if (text_count == 0) return found;
    const CharSet installed = installed_characters(font_directory);
    std::unordered_set<std::uint32_t> checked;
    std::unordered_set<std::uint32_t> missing;
    std::unordered_set<std::string_view> named_texts;
    for (std::size_t i = 0; i < text_count; ++i) {
        const std::string_view text = text_at(i);
        std::optional<std::size_t> first_missing;
        const CodePoints line = one_line(text);
        for (std::size_t at = 0; at < line.size(); ++at) {
            const std::uint32_t c = line[at];
            // This is checked before `checked`, so a text whose missing character was first found
            // in an earlier text is still marked and can be named.
            if (missing.contains(c)) {
                if (!first_missing) first_missing = at;
                continue;
            }
            if (checked.contains(c) || draws_no_glyph(c)) continue;
            // Past the cap, new characters are skipped, but characters already known to be missing
            // are still marked through the test above.
            if (checked.size() >= max_checked_characters) {
                found.capped = true;
                continue;
            }
            checked.insert(c);
            // Without a merged set, every checked character counts as missing.
            if (installed && FcCharSetHasChar(installed.get(), c)) continue;
            missing.insert(c);
            ++found.count;
            // emplace_back makes an empty string that the character is encoded into in place.
            if (found.characters.size() < max_named_characters) append_utf8(found.characters.emplace_back(), c);
            if (!first_missing) first_missing = at;
        }
        // named_texts holds views of the texts, so identical texts are named only once; at most
        // max_named_comments are named.
        if (first_missing && found.comments.size() < max_named_comments && named_texts.insert(text).second) {
            found.comments.push_back(comment_excerpt(line, *first_missing));
        }
    }
    return found;
}

}  // namespace ribbonfall::fonts
