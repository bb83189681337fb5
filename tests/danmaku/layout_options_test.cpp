// The request's "layout" object: what it accepts and how it refuses.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "danmaku/layout.hpp"

namespace ribbonfall::danmaku {
namespace {

using nlohmann::json;

// An empty object has to decode successfully and give every default. That pins a 1920x1080 frame,
// font sizes 50 to 80, area 0 to 0.8 and no overflow policy. The ASSERT prints the decoder's
// message, so a failing default shows why.
TEST(LayoutOptions, AnEmptyObjectKeepsTheOriginalLayout) {
    auto options = decode_layout(json::object());
    ASSERT_TRUE(options) << options.error().message();
    const LayoutOptions& o = options.value();
    EXPECT_EQ(o.mode, LayoutMode::Random);
    EXPECT_EQ(o.frame_width, 1920);
    EXPECT_EQ(o.frame_height, 1080);
    EXPECT_EQ(o.font, "OPPO Sans 4.0");
    EXPECT_EQ(o.font_min, 50u);
    EXPECT_EQ(o.font_max, 80u);
    EXPECT_EQ(o.tracks, TrackPacking::PerComment);
    EXPECT_FALSE(o.overflow.has_value());
    // scroll_speed() is derived rather than stored. With no speed given, the expected value is the
    // frame width over 5 seconds: 1920 / 5 = 384 pixels per second.
    EXPECT_DOUBLE_EQ(o.scroll_speed(), 1920.0 / 5);
    EXPECT_DOUBLE_EQ(o.area_top, 0.0);
    EXPECT_DOUBLE_EQ(o.area_bottom, 0.8);
    EXPECT_DOUBLE_EQ(o.line_spacing, 0.15);
    EXPECT_DOUBLE_EQ(o.gap, 0.5);
    EXPECT_DOUBLE_EQ(o.max_delay, 2);
}

// Every known key is set at once, each to a value other than its default, so a key the decoder
// ignored would show up as a default below.
TEST(LayoutOptions, EveryOptionIsRead) {
    auto options = decode_layout(json::parse(R"({
        "mode": "lanes", "frame": [1080, 1920], "cross_seconds": 6.5, "font": "Noto Sans CJK SC",
        "font_sizes": [40, 60], "text_scale": 1.5, "area": [0.1, 0.7], "overflow": "overlap",
        "tracks": "packed", "fixed_seconds": 3, "fixed_layer": "shared", "line_spacing": 0, "gap": 1.25,
        "max_delay": 0.5, "embed_font": "never", "emoji": "text"
    })"));
    ASSERT_TRUE(options) << options.error().message();
    const LayoutOptions& o = options.value();
    EXPECT_EQ(o.mode, LayoutMode::Lanes);
    EXPECT_EQ(o.frame_width, 1080);
    EXPECT_EQ(o.frame_height, 1920);
    EXPECT_EQ(o.cross_seconds, 6.5);
    // Giving cross_seconds leaves speed unset. The two are exclusive, as the refusal cases show.
    EXPECT_FALSE(o.speed.has_value());
    EXPECT_EQ(o.font, "Noto Sans CJK SC");
    EXPECT_EQ(o.font_min, 40u);
    EXPECT_EQ(o.font_max, 60u);
    // The expected factor is text_scale times frame height over 1080, so this portrait frame gives
    // 1.5 * 1920 / 1080, about 2.67.
    EXPECT_DOUBLE_EQ(o.pixels_per_point(), 1.5 * 1920 / 1080);
    EXPECT_DOUBLE_EQ(o.area_top, 0.1);
    EXPECT_DOUBLE_EQ(o.area_bottom, 0.7);
    EXPECT_EQ(o.overflow, Overflow::Overlap);
    EXPECT_EQ(o.tracks, TrackPacking::Packed);
    EXPECT_DOUBLE_EQ(o.fixed_seconds, 3);
    EXPECT_EQ(o.fixed_layer, FixedLayer::Shared);
    EXPECT_DOUBLE_EQ(o.line_spacing, 0);
    EXPECT_DOUBLE_EQ(o.gap, 1.25);
    EXPECT_DOUBLE_EQ(o.max_delay, 0.5);
    EXPECT_EQ(o.embed_font, EmbedFont::Never);
    EXPECT_EQ(o.emoji, EmojiForm::Text);
    // The other route: an explicit speed of 250 comes back unchanged from scroll_speed().
    EXPECT_EQ(decode_layout(json{{"speed", 250}}).value().scroll_speed(), 250);
}

// Each pair is a request and the exact message expected. Messages name the key under "layout." and
// echo the offending value with its JSON kind, so any change of wording fails here.
TEST(LayoutOptions, BadOptionsAreRefusedNamingTheOptionAndTheValue) {
    const std::pair<const char*, const char*> cases[] = {
        {R"([])", "layout must be an object, got sequence"},
        {R"({"mode": "grid"})", R"(layout.mode must be one of "random", "lanes", got string "grid")"},
        {R"({"frame": [1920]})", "layout.frame must be a list of two numbers, got sequence"},
        {R"({"frame": [0, 1080]})", "layout.frame must be from 16 to 16384, got 0"},
        {R"({"frame": [1920.5, 1080]})", "layout.frame must be a whole number, got floating point `1920.5`"},
        {R"({"speed": 0})", "layout.speed must be a finite number greater than 0.0 and at most 1000000.0, got 0.0"},
        {R"({"speed": -3})", "layout.speed must be a finite number greater than 0.0 and at most 1000000.0, got -3.0"},
        {R"({"speed": 100, "cross_seconds": 5})", "layout takes either speed or cross_seconds, not both"},
        {R"({"cross_seconds": "5"})", R"(layout.cross_seconds must be a number, got string "5")"},
        {R"({"font_sizes": [80, 50]})", "layout.font_sizes must be [min, max] with min at most max, got [80, 50]"},
        {R"({"font_sizes": [0, 50]})", "layout.font_sizes must be from 1 to 1000, got 0"},
        {R"({"text_scale": 0})",
         "layout.text_scale must be a finite number greater than 0.0 and at most 100.0, got 0.0"},
        {R"({"area": [0.8, 0.2]})", "layout.area must be [top, bottom] with top above bottom, got [0.8, 0.2]"},
        {R"({"area": [0, 1.5]})", "layout.area must be a finite number at least 0.0 and at most 1.0, got 1.5"},
        {R"({"overflow": "wait"})", R"(layout.overflow must be one of "delay", "drop", "overlap", got string "wait")"},
        {R"({"tracks": "one"})", R"(layout.tracks must be one of "per-comment", "packed", got string "one")"},
        {R"({"fixed_layer": "above"})", R"(layout.fixed_layer must be one of "own", "shared", got string "above")"},
        {R"({"fixed_seconds": 0})",
         "layout.fixed_seconds must be a finite number greater than 0.0 and at most 3600.0, got 0.0"},
        {R"({"line_spacing": -0.1})",
         "layout.line_spacing must be a finite number at least 0.0 and at most 2.0, got -0.1"},
        {R"({"line_spacing": 2.5})",
         "layout.line_spacing must be a finite number at least 0.0 and at most 2.0, got 2.5"},
        {R"({"gap": "1"})", R"(layout.gap must be a number, got string "1")"},
        {R"({"gap": 10.5})", "layout.gap must be a finite number at least 0.0 and at most 10.0, got 10.5"},
        {R"({"max_delay": -1})", "layout.max_delay must be a finite number at least 0.0 and at most 600.0, got -1.0"},
        {R"({"max_delay": 601})", "layout.max_delay must be a finite number at least 0.0 and at most 600.0, got 601.0"},
        {R"({"embed_font": true})",
         R"(layout.embed_font must be one of "missing", "always", "never", got boolean `true`)"},
        {R"({"emoji": "strip"})", R"(layout.emoji must be one of "keep", "drop", "text", got string "strip")"},
        {R"({"spead": 10})",
         "layout has no option \"spead\" (known: mode, frame, speed, cross_seconds, font, font_sizes, text_scale, "
         "area, overflow, tracks, fixed_seconds, fixed_layer, line_spacing, gap, max_delay, embed_font, emoji)"},
    };
    // Every case must fail, and the whole message is compared, including how numbers are printed.
    // A speed of integer 0 is reported as 0.0, while a frame of 0 is reported as 0.
    for (const auto& [request, message] : cases) {
        auto options = decode_layout(json::parse(request));
        ASSERT_FALSE(options) << request;
        EXPECT_EQ(options.error().message(), message) << request;
    }
}

// The family stands inside the title's style between single quotes: nothing
// that could end it or the style gets in.
TEST(LayoutOptions, FontFamiliesThatWouldBreakTheTitleAreRefused) {
    // The refused families cover the empty name, single and double quotes, a semicolon, a
    // backslash, angle brackets, a line break and a name ending in escaped raw bytes.
    for (const char* family :
         {"", "Evil'; color:red", "a\"b", "a;b", "back\\slash", "<b>", "line\nbreak", "Sans\xEF\xBF\xBF"}) {
        EXPECT_FALSE(decode_layout(json{{"font", family}})) << family;
    }
    // This family is made only of plain letters, so it is refused by its length of 201 alone.
    EXPECT_FALSE(decode_layout(json{{"font", std::string(201, 'a')}}));
    // Spaces, non-ASCII letters, dots, hyphens and parentheses must still pass, so the filter
    // cannot be a plain ASCII letters-and-digits whitelist.
    for (const char* family : {"Noto Sans CJK SC", "思源黑体", "OPPO Sans 4.0", "A-B (Bold)"}) {
        EXPECT_TRUE(decode_layout(json{{"font", family}})) << family;
    }
}

}  // namespace
}  // namespace ribbonfall::danmaku
