// Widths and heights through the installed fonts (fonts-noto-cjk,
// fonts-noto-color-emoji, fonts-dejavu-core), compared against each other and
// against the em, never against pixel values of one font version.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb.h>

#include "fonts/font_metrics.hpp"

namespace {

using ribbonfall::fonts::FontMetrics;
using ribbonfall::fonts::stand_in_family;
using namespace std::string_literals;

// Widths are divided by em to compare in ems; at 50 px, one pixel is 0.02 em.
constexpr double em = 50;  // pixel size of most measurements
// Slack for comparing widths, in pixels. The strict comparisons add it, so a difference must
// exceed one pixel to count.
constexpr double pixel_tolerance = 1.0;

// A family the program asks for by default and that no test machine has.
const std::string missing_family = "OPPO Sans 4.0";
// The family that FontMetrics falls back to. Tests use it as the installed CJK face and expect it
// from resolved_family when the requested family is absent.
const std::string cjk_family(stand_in_family);
// A Latin face with its own black-and-white emoji glyphs.
const std::string latin_family = "DejaVu Sans";

const std::string grinning = "\xF0\x9F\x98\x80";  // U+1F600

// The file and face index fontconfig gives for a family, if that family is installed.
struct FontFile {
    std::string path;
    int index = 0;
};
// Returns a file only when fontconfig's best match carries exactly the requested family name,
// compared case-sensitively. A family that is not installed therefore gives nullopt rather than
// whatever fontconfig would substitute.
std::optional<FontFile> font_file(const std::string& family) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::optional<FontFile> file;
    FcChar8* name = nullptr;
    FcChar8* path = nullptr;
    int index = 0;
    // The && chain stops at the first failed lookup, leaving file empty. name and path point into
    // match, so path is copied into a std::string before match is destroyed.
    if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch &&
        family == reinterpret_cast<const char*>(name) &&
        FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
        FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) {
        file = FontFile{reinterpret_cast<const char*>(path), index};
    }
    // FcFontMatch returns null when nothing matches, so only a non-null match is destroyed.
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return file;
}

// A face opened by HarfBuzz alone, unscaled: a second opinion on a font's metrics in ems.
class ReferenceFace {
public:
    // The face keeps its own reference to the blob, so the blob can be released at once. The font
    // is left unscaled, so its metrics come back in font units.
    explicit ReferenceFace(const FontFile& file) {
        hb_blob_t* blob = hb_blob_create_from_file(file.path.c_str());
        face_ = hb_face_create(blob, static_cast<unsigned>(file.index));
        hb_blob_destroy(blob);
        font_ = hb_font_create(face_);
    }
    ~ReferenceFace() {
        hb_font_destroy(font_);
        hb_face_destroy(face_);
    }
    ReferenceFace(const ReferenceFace&) = delete;
    ReferenceFace& operator=(const ReferenceFace&) = delete;

    // Looks up the code point's glyph and returns that glyph's horizontal advance in ems. If the
    // face lacks the glyph, the test fails and glyph 0 is measured instead.
    double advance_em(hb_codepoint_t c) const {
        hb_codepoint_t glyph = 0;
        EXPECT_TRUE(hb_font_get_nominal_glyph(font_, c, &glyph)) << c;
        return em(hb_font_get_glyph_h_advance(font_, glyph));
    }
    // Line height in ems is ascender minus descender plus line gap. The descender lies below the
    // baseline as a negative value, so subtracting it adds the depth.
    double line_height_em() const {
        hb_position_t ascender = 0;
        hb_position_t descender = 0;
        hb_position_t line_gap = 0;
        hb_ot_metrics_get_position(font_, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &ascender);
        hb_ot_metrics_get_position(font_, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &descender);
        hb_ot_metrics_get_position(font_, HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP, &line_gap);
        return em(ascender - descender + line_gap);
    }

private:
    // Converts font units to ems by dividing by units-per-em; for example, an advance of 1000 in a
    // 1000-unit face is 1.0 em.
    double em(hb_position_t units) const { return static_cast<double>(units) / hb_face_get_upem(face_); }
    hb_face_t* face_;
    hb_font_t* font_;
};

// Collects every notice FontMetrics reports, so tests can count the notices and read their text.
struct Notices {
    std::vector<std::string> said;
    // The lambda captures this, so a Notices must outlive any FontMetrics that holds its callback.
    // Every test declares its Notices before the metrics.
    FontMetrics::Notice callback() {
        return [this](const std::string& text) { said.push_back(text); };
    }
};

// Fonts found by the machine's setup, with the family checked to be the one asked for.
FontMetrics installed(const std::string& family, Notices& notices) {
    // Builds metrics for a family and expects it to resolve to that same family without any
    // notice. metrics is returned by value to the caller.
    FontMetrics metrics(family, notices.callback());
    EXPECT_EQ(metrics.resolved_family(), family) << family << " must be installed (scripts/setup.sh)";
    // The streamed front() is evaluated only when the expectation fails, that is, when said holds
    // at least one notice.
    EXPECT_TRUE(notices.said.empty()) << notices.said.front();
    return metrics;
}

// A font directory that does not exist holds no fonts, and fontconfig writes
// no cache for it.
class NoFonts : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place, so the string's own buffer is passed and then holds
    // the created directory's name.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "fonts_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        parent = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(parent); }
    std::filesystem::path parent;
    // directory() names a child that is never created, so FontMetrics is handed a fonts directory
    // that does not exist. TearDown removes the parent.
    std::filesystem::path directory() const { return parent / "none"; }
};

// Each text's width at 50 px, divided by em, must fall within its range. Two CJK characters span 2
// em, each emoji cluster (selector, flag pair, ZWJ family, skin tone or keycap) measures as one
// 1.0 to 1.3 em glyph, and empty text is exactly zero.
TEST(FontMetricsWidths, StayWithinEmBoundsForTheStandInFace) {
    struct Case {
        const char* what;
        std::string text;
        double min_em;
        double max_em;
    };
    const Case cases[] = {
        {"two CJK characters", "弹幕", 1.98, 2.02},
        {"an emoji", grinning, 1.0, 1.3},
        {"an emoji with presentation selector", "❤️", 1.0, 1.3},
        {"a flag of two regional indicators", "🇨🇳", 1.0, 1.3},
        {"a family joined by ZWJ", "👨‍👩‍👧", 1.0, 1.3},
        {"an emoji with skin tone", "👍🏽", 1.0, 1.3},
        {"a keycap sequence", "1️⃣", 1.0, 1.3},
        {"proportional Latin", "hello", 1.5, 3.0},
        {"empty", "", 0.0, 0.0},
    };
    Notices notices;
    FontMetrics metrics = installed(cjk_family, notices);
    for (const Case& c : cases) {
        const double width_em = metrics.measure(c.text, em).width / em;
        EXPECT_GE(width_em, c.min_em) << c.what;
        EXPECT_LE(width_em, c.max_em) << c.what;
    }
}

// The colour emoji font is a bitmap font: its advances come from a fixed
// strike and must be scaled to the size asked for. Its metrics table holds the
// same advance in font units, which gives the width independently.
TEST(FontMetricsWidths, EmojiTakeTheColourFontsAdvance) {
    // The emoji font's own advance, read without FontMetrics and multiplied by each size, gives
    // the expected width within 1%. Sizes of 13, 50 and 200 px check that the advance scales with
    // the size asked for.
    const std::optional<FontFile> file = font_file("Noto Color Emoji");
    ASSERT_TRUE(file) << "Noto Color Emoji must be installed (scripts/setup.sh)";
    const double advance_em = ReferenceFace(*file).advance_em(0x1F600);
    Notices notices;
    FontMetrics metrics = installed(cjk_family, notices);
    for (const double size : {em, 13.0, 200.0}) {
        EXPECT_NEAR(metrics.measure(grinning, size).width, advance_em * size, 0.01 * size) << size;
    }
}

// Narrower cases require a gap larger than pixel_tolerance, and same cases require equality within
// it. Together they show that multiline text measures its widest line, that line breaks and
// control characters add no width, and that a tab counts as a space.
TEST(FontMetricsWidths, CompareTextsAsTheirGlyphsDo) {
    struct Case {
        const char* what;
        std::string narrower;
        std::string wider;
    };
    const Case narrower_cases[] = {
        {"lower case is narrower", "hello", "HELLO"},
        {"thin letters are narrower", "iiii", "WWWW"},
        {"a space takes room", "ab", "a b"},
        {"text presentation is not colour", "#", "#️⃣"},
    };
    struct SameCase {
        const char* what;
        std::string text;
        std::string same_as;
    };
    const SameCase same_cases[] = {
        {"widest line, first", "a\nbbbb", "bbbb"},
        {"widest line, last", "bbbb\na", "bbbb"},
        {"CRLF ends a line", "bbbb\r\na", "bbbb"},
        {"a tab measures as a space", "a\tb", "a b"},
        {"control characters draw nothing", "a\x01"s + '\0' + "b", "ab"},
        {"all colour emoji share one advance", "🇨🇳", grinning},
    };
    Notices notices;
    FontMetrics metrics = installed(cjk_family, notices);
    for (const Case& c : narrower_cases) {
        EXPECT_LT(metrics.measure(c.narrower, em).width + pixel_tolerance, metrics.measure(c.wider, em).width)
            << c.what;
    }
    for (const SameCase& c : same_cases) {
        EXPECT_NEAR(metrics.measure(c.text, em).width, metrics.measure(c.same_as, em).width, pixel_tolerance) << c.what;
    }
}

// A string switching between Latin, CJK and emoji faces must measure the sum of its parts measured
// alone, within one pixel. Splitting text into per-face runs therefore adds or loses no width.
TEST(FontMetricsWidths, MixedScriptsAddUpTheirParts) {
    struct Case {
        std::string whole;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"ab" + grinning, {"ab", grinning}},
        {"弹幕hello", {"弹幕", "hello"}},
        {"弹幕" + grinning + "hello", {"弹幕", grinning, "hello"}},
        {grinning + grinning, {grinning, grinning}},
        {"x👨‍👩‍👧y", {"x", "👨‍👩‍👧", "y"}},
    };
    Notices notices;
    FontMetrics metrics = installed(cjk_family, notices);
    for (const Case& c : cases) {
        double sum = 0;
        for (const std::string& part : c.parts) sum += metrics.measure(part, em).width;
        EXPECT_NEAR(metrics.measure(c.whole, em).width, sum, pixel_tolerance) << c.whole;
    }
}

// Doubling the size must double both width and height: width within 1% plus half a pixel, height
// within 1%.
TEST(FontMetricsWidths, ScaleWithThePixelSize) {
    Notices notices;
    FontMetrics metrics = installed(cjk_family, notices);
    for (const char* text : {"弹幕", "hello", "ab😀", "a\nbbbb", "🇨🇳"}) {
        const ribbonfall::danmaku::TextBox small = metrics.measure(text, em);
        const ribbonfall::danmaku::TextBox large = metrics.measure(text, 2 * em);
        EXPECT_NEAR(large.width, 2 * small.width, 0.01 * small.width + 0.5) << text;
        EXPECT_NEAR(large.height, 2 * small.height, 0.01 * small.height) << text;
    }
}

// Both texts must measure more than 0.2 em (10 px at 50 px), so neither ill-formed bytes nor a
// code point no font covers shrinks to zero width.
TEST(FontMetricsWidths, UnknownCharactersStillTakeRoom) {
    Notices notices;
    FontMetrics metrics = installed(cjk_family, notices);
    // Ill-formed UTF-8 shows as replacement characters; a code point no font
    // has shows as the missing-glyph box.
    for (const std::string& text : {"\xFF\xFE"s, "\xF4\x8F\xBF\xBD"s}) {
        EXPECT_GT(metrics.measure(text, em).width, 0.2 * em) << testing::PrintToString(text);
    }
}

// The expected height is the line count times the reference face's line height, within 0.01 px.
// The cases show that empty text is one line, a trailing newline starts a second line, CRLF is one
// break, and CR, NEL, U+2028 and U+2029 each break a line.
TEST(FontMetricsHeights, AreLinesTimesTheLineHeight) {
    struct Case {
        std::string text;
        int lines;
    };
    const Case cases[] = {
        {"", 1},    {"弹幕", 1},   {grinning, 1},      {"a\nbbbb", 2},
        {"a\n", 2}, {"a\r\nb", 2}, {"a\rb\u2028c", 3}, {"a\u0085b\u2029c", 3},
    };
    const std::optional<FontFile> file = font_file(cjk_family);
    ASSERT_TRUE(file);
    const double line_height = ReferenceFace(*file).line_height_em() * em;
    // A line taller than the em confirms the reference metrics were read, before any case relies
    // on them.
    EXPECT_GT(line_height, em);
    Notices notices;
    FontMetrics metrics = installed(cjk_family, notices);
    for (const Case& c : cases) {
        EXPECT_NEAR(metrics.measure(c.text, em).height, c.lines * line_height, 0.01) << c.text;
    }
}

// Both metrics share one Notices, and installed checks that it is still empty each time, so
// neither family may raise a notice.
TEST(FontMetricsFallback, LatinFaceSendsEmojiToTheColourFontAndCjkToACjkFont) {
    Notices notices;
    FontMetrics latin = installed(latin_family, notices);
    FontMetrics cjk = installed(cjk_family, notices);
    // The Latin face has black-and-white glyphs of its own for these; the colour font's advance must win.
    EXPECT_NEAR(latin.measure(grinning, em).width, cjk.measure(grinning, em).width, pixel_tolerance);
    EXPECT_NEAR(latin.measure("❤️", em).width, cjk.measure(grinning, em).width, pixel_tolerance);
    // A text-default character stays in the Latin face unless an emoji
    // presentation selector follows; a text presentation selector keeps an
    // emoji in the Latin face.
    EXPECT_LT(latin.measure("❤", em).width + pixel_tolerance, latin.measure("❤️", em).width);
    // U+FE0E after the emoji keeps it in the Latin face's black-and-white glyph, which must be
    // more than a pixel narrower than the colour glyph.
    EXPECT_LT(latin.measure(grinning + "\uFE0E", em).width + pixel_tolerance, latin.measure(grinning, em).width);
    // The Latin face has no CJK: a CJK face measures those.
    EXPECT_NEAR(latin.measure("弹幕", em).width, 2 * em, 0.02 * em);
    EXPECT_NEAR(latin.measure("ab弹幕", em).width, latin.measure("ab", em).width + 2 * em, pixel_tolerance);
    // The height stays the main face's.
    EXPECT_NEAR(latin.measure("弹幕", em).height, latin.measure("ab", em).height, 1e-9);
}

// A missing requested family gives widths identical to the fallback family's, and exactly one
// notice, even though measure runs four times.
TEST(FontMetricsFamily, MissingFamilyIsMeasuredWithTheStandInAndSaidOnce) {
    Notices notices;
    FontMetrics metrics(missing_family, notices.callback());
    Notices quiet;
    FontMetrics stand_in = installed(cjk_family, quiet);
    for (const char* text : {"弹幕", "hello", "ab😀", "弹幕"}) {
        // Exact equality is expected, not a tolerance, because both objects measure with the same
        // face.
        EXPECT_EQ(metrics.measure(text, em).width, stand_in.measure(text, em).width) << text;
    }
    EXPECT_EQ(metrics.resolved_family(), cjk_family);
    ASSERT_EQ(notices.said.size(), 1U);
    EXPECT_EQ(notices.said.front(), "font 'OPPO Sans 4.0' is not installed; measuring with Noto Sans CJK SC");
}

// Requests differing only in case resolve to the installed family's name without any notice.
// resolved_family is read after a measure, once fonts are loaded.
TEST(FontMetricsFamily, InstalledFamilyIsFoundWhateverItsCase) {
    struct Case {
        std::string requested;
        std::string resolved;
    };
    const Case cases[] = {
        {cjk_family, cjk_family},
        {"noto sans cjk sc", cjk_family},
        {"NOTO SANS CJK SC", cjk_family},
        {latin_family, latin_family},
    };
    for (const Case& c : cases) {
        Notices notices;
        FontMetrics metrics(c.requested, notices.callback());
        metrics.measure("弹幕", em);
        EXPECT_EQ(metrics.resolved_family(), c.resolved) << c.requested;
        EXPECT_TRUE(notices.said.empty()) << c.requested;
    }
}

// Constructed without a callback, the missing-family notice has nowhere to go, yet measuring still
// falls back and gives two ems for two CJK characters.
TEST(FontMetricsFamily, MissingFamilyWithoutACallbackStillMeasures) {
    FontMetrics metrics(missing_family);
    EXPECT_NEAR(metrics.measure("弹幕", em).width, 2 * em, 0.02 * em);
}

// After the first measure, 100 repeats with an equal, freshly built string must return identical
// boxes and add no shaping calls, so the cache matches text by value.
TEST(FontMetricsCache, RepeatsAnswerWithoutShaping) {
    Notices notices;
    FontMetrics metrics = installed(cjk_family, notices);
    const ribbonfall::danmaku::TextBox first = metrics.measure("ab😀弹幕", em);
    const std::size_t after_first = metrics.shaping_calls();
    // Latin, emoji and CJK each need their own run, which means at least three shaping calls.
    EXPECT_GE(after_first, 3U);  // one run per face
    for (int i = 0; i < 100; ++i) {
        const ribbonfall::danmaku::TextBox again = metrics.measure(std::string("ab😀弹幕"), em);
        EXPECT_EQ(again.width, first.width);
        EXPECT_EQ(again.height, first.height);
    }
    EXPECT_EQ(metrics.shaping_calls(), after_first);
}

// A cached answer is reused only for the same text at the same size. Changing either one costs new
// shaping, while repeating all three earlier requests costs none.
TEST(FontMetricsCache, IsKeyedByTextAndSize) {
    Notices notices;
    FontMetrics metrics = installed(cjk_family, notices);
    metrics.measure("hello", em);
    std::size_t calls = metrics.shaping_calls();
    metrics.measure("hello", 2 * em);
    EXPECT_GT(metrics.shaping_calls(), calls) << "another size is another entry";
    calls = metrics.shaping_calls();
    metrics.measure("hellO", em);
    EXPECT_GT(metrics.shaping_calls(), calls) << "another text is another entry";
    calls = metrics.shaping_calls();
    metrics.measure("hello", em);
    metrics.measure("hello", 2 * em);
    metrics.measure("hellO", em);
    EXPECT_EQ(metrics.shaping_calls(), calls);
}

// The first block shows that construction alone loads nothing. Sizes of zero or below then return
// width 0 without loading fonts or raising the missing-family notice, which appears only on the
// first real measure.
TEST(FontMetricsLoading, NothingIsLoadedBeforeTheFirstMeasure) {
    Notices notices;
    {
        FontMetrics unused(missing_family, notices.callback());
        EXPECT_FALSE(unused.fonts_loaded());
    }
    FontMetrics metrics(missing_family, notices.callback());
    EXPECT_EQ(metrics.measure("弹幕", 0).width, 0);  // not a size: nothing to look up
    EXPECT_EQ(metrics.measure("弹幕", -em).width, 0);
    EXPECT_FALSE(metrics.fonts_loaded());
    EXPECT_TRUE(notices.said.empty());
    metrics.measure("弹幕", em);
    EXPECT_TRUE(metrics.fonts_loaded());
    EXPECT_EQ(notices.said.size(), 1U);
}

// With a fonts directory that does not exist, widths are estimated rather than shaped. Per the
// cases: 0.6 em per Latin or replacement character, 1 em per CJK character or emoji, nothing for
// combining marks, joiners or controls, a tab as a space, and one em of height per line. For
// example, "ab弹" is 0.6 + 0.6 + 1.0 = 2.2 em.
TEST_F(NoFonts, WidthsAreEstimated) {
    struct Case {
        std::string text;
        double width_em;
        double height_em;
    };
    const Case cases[] = {
        {"abc", 1.8, 1},         {"弹幕", 2.0, 1},   {"ab弹", 2.2, 1},    {grinning, 1.0, 1}, {"", 0.0, 1},
        {"a\nbb", 1.2, 2},       {"a\r\nb", 0.6, 2}, {"e\u0301", 0.6, 1},  // a combining mark takes no room
        {"a\tb", 1.8, 1},                                                  // the tab as a space
        {"\x01"s, 0.0, 1},                                                 // a control character draws nothing
        {"\xFF", 0.6, 1},                                                  // a replacement character
        {"\xE5\xBC", 1.2, 1},                                              // a cut-off sequence: each byte replaced
        {"👨‍👩", 2.0, 1},                                           // the joiner itself takes no room
    };
    Notices notices;
    FontMetrics metrics(missing_family, notices.callback(), directory());
    for (const Case& c : cases) {
        const ribbonfall::danmaku::TextBox box = metrics.measure(c.text, em);
        EXPECT_NEAR(box.width, c.width_em * em, 1e-9) << testing::PrintToString(c.text);
        EXPECT_NEAR(box.height, c.height_em * em, 1e-9) << testing::PrintToString(c.text);
    }
    // No family resolves and nothing is shaped. The single notice names the missing family and
    // says widths are being estimated.
    EXPECT_EQ(metrics.resolved_family(), "");
    EXPECT_EQ(metrics.shaping_calls(), 0U);
    ASSERT_EQ(notices.said.size(), 1U);
    EXPECT_NE(notices.said.front().find("'OPPO Sans 4.0' is not installed"), std::string::npos) << notices.said[0];
    EXPECT_NE(notices.said.front().find("estimating"), std::string::npos) << notices.said[0];
}

}  // namespace
