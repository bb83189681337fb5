#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "danmaku/generator.hpp"
#include "lanes_checks.hpp"

using namespace ribbonfall::danmaku;

namespace {

// A request that passes validation, written under the test temp directory; each refusal case below
// breaks exactly one rule of it.
DanmakuConfig valid() {
    DanmakuConfig c;
    // Every case writes to this same path, so the refusal test removes it first and then checks
    // that it still does not exist.
    c.output_path = (std::filesystem::path(::testing::TempDir()) / "generator-test.otio").string();
    c.total_danmaku = 20;
    c.colorful_ratio = 0.3;
    c.outside_stroke_enabled = true;
    c.duration_seconds = 8;
    c.frame_rate = 50;
    c.level1_texts = {"a"};
    return c;
}

}  // namespace

// Each case starts from `valid()`, applies one change and expects the exact display text. The path
// checked for absence is `valid()`'s, not the changed one, so cases that alter the path still
// prove that nothing appeared at the usual place.
TEST(Generator, ErrorTextsForRequestsThatCannotBeGenerated) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::string rate_refused =
        "Invalid configuration: frame_rate must be a finite number greater than 0 and at most 1000, got ";
    struct Case {
        std::function<void(DanmakuConfig&)> change;
        std::string text;
    };
    const Case cases[] = {
        {[](auto& c) {
             // Both the path and the texts are broken here, and only the path error is expected,
             // so the path is checked before the level texts.
             c.output_path = "";
             c.level1_texts.clear();
         },
         "Invalid configuration: Output path is required"},
        // The system would stop reading at the NUL and write the file named before it.
        {[](auto& c) { c.output_path += std::string("\0.tmp", 5); },
         "Invalid configuration: Output path contains a NUL character"},
        // A pasted line break would end up in the file's name and in every line that names it.
        {[](auto& c) { c.output_path += "\nsecond.otio"; },
         "Invalid configuration: Output path contains a control character (U+000A)"},
        {[](auto& c) { c.output_path += "\x1b[2J"; },
         "Invalid configuration: Output path contains a control character (U+001B)"},
        {[](auto& c) { c.level1_texts.clear(); }, "Invalid configuration: At least one level text is required"},
        {[](auto& c) { c.duration_seconds = 0; },
         "Invalid configuration: duration_seconds must be a finite number greater than 0, got 0.0"},
        {[](auto& c) { c.duration_seconds = -2.5; },
         "Invalid configuration: duration_seconds must be a finite number greater than 0, got -2.5"},
        {[=](auto& c) { c.duration_seconds = inf; },
         "Invalid configuration: duration_seconds must be a finite number greater than 0, got inf"},
        // Beyond any timeline: frame numbers would overflow on the way.
        {[](auto& c) { c.duration_seconds = 1e300; },
         "Invalid configuration: duration_seconds must be a finite number greater than 0 and at most 10000000, got "
         "1e300"},
        {[](auto& c) { c.duration_seconds = 10'000'000.5; },
         "Invalid configuration: duration_seconds must be a finite number greater than 0 and at most 10000000, got "
         "10000000.5"},
        {[](auto& c) {
             // The first entry is fine; the message names index 1 and the length 1001, one over
             // the 1000-character limit.
             c.level2_texts = {"ok", std::string(1001, 'x')};
         },
         "Invalid configuration: level2_texts[1] has 1001 characters; a comment has at most 1000"},
        {[](auto& c) { c.frame_rate = 0; }, rate_refused + "0.0"},
        {[](auto& c) { c.frame_rate = -24; }, rate_refused + "-24.0"},
        {[](auto& c) { c.frame_rate = 1000.5; }, rate_refused + "1000.5"},
        {[](auto& c) { c.frame_rate = 1e300; }, rate_refused + "1e300"},
        {[=](auto& c) { c.frame_rate = inf; }, rate_refused + "inf"},
        {[=](auto& c) { c.frame_rate = -inf; }, rate_refused + "-inf"},
        {[](auto& c) { c.frame_rate = std::numeric_limits<double>::quiet_NaN(); }, rate_refused + "nan"},
        {[=](auto& c) { c.colorful_ratio = inf; }, "Invalid configuration: colorful_ratio must be a finite number"},
        {[](auto& c) {
             // A level-3 text is needed for `total_danmaku` to count: with only level-1 and
             // level-2 texts the number made comes from those lists (see the success test, where
             // 200 asked gives 9).
             c.level3_texts = {"x"};
             c.total_danmaku = 10'000'001;
         },
         "Invalid configuration: Too many comments: the request makes 10000001, at most 10000000 are supported"},
        {[](auto& c) {
             c.level3_texts = {"x"};
             // The largest `uint64_t` is echoed in full, so the count is compared as an integer
             // and not wrapped or cast to a smaller type.
             c.total_danmaku = std::numeric_limits<std::uint64_t>::max();
         },
         "Invalid configuration: Too many comments: the request makes 18446744073709551615, at most 10000000 are "
         "supported"},
    };
    for (const auto& c : cases) {
        DanmakuConfig config = valid();
        // Clears any file a previous case or test left, so the existence check below proves this
        // case wrote nothing.
        std::filesystem::remove(config.output_path);
        c.change(config);
        auto outcome = generate_otio_file(config);
        ASSERT_FALSE(outcome) << c.text;
        EXPECT_EQ(outcome.error().display(), c.text);
        // Checked on every case, because a refused request must not create or truncate the output
        // file.
        EXPECT_FALSE(std::filesystem::exists(valid().output_path)) << "nothing is written for: " << c.text;
    }
    // JSON errors display with their own prefix, separate from the "Invalid configuration" wording
    // above.
    EXPECT_EQ(ribbonfall::Error::json("bad").display(), "JSON error: bad");
}

// An empty comment text and a path of spaces both pass validation; neither is treated as missing.
TEST(Generator, BlankPathsAndEmptyTextsPassValidation) {
    DanmakuConfig c = valid();
    c.level1_texts = {""};
    Random random(1);
    // The seeded `Random` makes the run repeatable; one level-1 text gives exactly one item.
    auto outcome = generate_otio_file(c, random);
    ASSERT_TRUE(outcome) << outcome.error().display();
    EXPECT_EQ(outcome.value().message(), "Successfully generated 1 danmaku items");

    c.output_path = "   ";  // not trimmed: fails only when the file is made, in the working directory
    // `validate` checks only the request, so an unusual path passes here even though creating the
    // file later may fail.
    EXPECT_TRUE(validate(c));
}

// Two level-1 texts plus one level-2 text give 9 items when 200 are asked, and the message reports
// the 9. With only a level-3 text and a total of 0, nothing is made, and that still succeeds.
TEST(Generator, SuccessCountsTheScheduledItemsNotTheRequestedTotal) {
    DanmakuConfig c = valid();
    c.level1_texts = {"a", "b"};
    c.level2_texts = {"c"};
    c.total_danmaku = 200;  // no level-3 texts: 2 + 7
    EXPECT_EQ(generate_otio_file(c).value().message(), "Successfully generated 9 danmaku items");
    c.level1_texts.clear();
    c.level2_texts.clear();
    c.level3_texts = {"only"};
    c.total_danmaku = 0;
    EXPECT_EQ(generate_otio_file(c).value().message(), "Successfully generated 0 danmaku items");
}

// 1000 itself is accepted (1000.5 is refused above), and rates far below 1 fps are accepted.
TEST(Generator, FrameRatesAboveZeroUpToTheLimitAreAccepted) {
    for (double rate : {1000.0, 23.976, 0.5, 1e-3}) {
        DanmakuConfig c = valid();
        c.frame_rate = rate;
        EXPECT_TRUE(validate(c)) << rate;
    }
}

// A stopped run must not finish building a large scene first: every stage
// looks at the flag as it goes.
TEST(Generator, AStoppedControlEndsSceneBuildingEarly) {
    // The flag is already set before any stage runs, so each stage must notice it within its first
    // checks.
    std::atomic<bool> stop(true);
    const RunControl stopped({}, &stop);
    ribbonfall::danmaku::testing::FixedMetrics metrics;
    DanmakuConfig config = valid();
    config.total_danmaku = 200'000;
    config.duration_seconds = 600;

    Random random(1);
    // 200,000 comments over 600 s would give far more than 2048 titles; staying below that shows
    // the random layout stopped early.
    EXPECT_LT(build_scene(config, random, nullptr, &stopped).titles.size(), 2048U);
    config.layout.mode = LayoutMode::Lanes;
    // The same check for the lanes layout, which needs text metrics to place titles.
    EXPECT_LT(build_scene(config, random, &metrics, &stopped).titles.size(), 2048U);

    // 20,000 one-character comments, 40 per second, covering 500 s.
    std::vector<Comment> comments(20'000);
    for (std::size_t i = 0; i < comments.size(); ++i) {
        comments[i].text.assign(1, 'x');  // g++ 12 warns falsely (-Wrestrict) on = "x" here
        comments[i].time = static_cast<double>(i) / 40.0;
    }
    // Called directly with the stopped control, lane placement returns early with few titles.
    const Scene placed = place_in_lanes(comments, config.layout, 50, 600, Overflow::Overlap, true, metrics, &stopped);
    EXPECT_LT(placed.titles.size(), 2048U);
    // Without a control, the same call places every comment, so the short result above comes from
    // the stop and not from the input.
    EXPECT_EQ(place_in_lanes(comments, config.layout, 50, 600, Overflow::Overlap, true, metrics).titles.size(),
              comments.size());

    // The whole preparation reports the stop as an error instead of returning a partial scene.
    auto prepared = prepare_scene(config, random, &metrics, &stopped);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().display(), "已取消");
}

namespace {

// Measures every character 1 em wide and stands in one family for another,
// cutting "fonts" that list the characters asked for.
struct StandInMetrics final : TextMetrics, MeasuredFont {
    // Chooses which family name is reported and whether the requested family counts as installed.
    bool installed = false;
    // The characters passed to the last `subset` call, kept for the test to compare.
    std::vector<char32_t> asked;
    // Every text measures as a square of the pixel size, whatever its characters.
    TextBox measure(std::string_view, double px) override { return {px, px}; }
    MeasuredFont* measured_font() override { return this; }
    // "Wanted" when the requested family is installed, otherwise "Stand In", so the test can tell
    // which family the style names.
    std::string family() override { return installed ? "Wanted" : "Stand In"; }
    bool requested_family_installed() override { return installed; }
    // Records the characters asked for and returns the same four bytes every time; the expected
    // `[Fonts]` text below is their encoding.
    std::string subset(std::span<const char32_t> characters) override {
        asked.assign(characters.begin(), characters.end());
        return "FONT";
    }
};

// Reads the file as bytes so the encoded font lines compare exactly.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Subtitles carry the font measured with when asked, by default when the
// requested family is missing, and never for other formats; without it the
// style names the requested family as before.
TEST(Generator, SubtitlesCarryTheMeasuredFontWhenTheRequestAsks) {
    // One embedding setting with the family's availability and the output format; `style` is the
    // family the style line should name when a font is embedded.
    struct Case {
        EmbedFont when;
        bool installed;
        OutputFormat format;
        const char* style;  // null: no [Fonts] section
    };
    // Missing embeds only when the family is absent, Always embeds even when it is installed,
    // Never never embeds, and a non-subtitle format never embeds.
    const Case cases[] = {
        {EmbedFont::Missing, false, OutputFormat::Ass, "Stand In"},
        {EmbedFont::Missing, true, OutputFormat::Ass, nullptr},
        {EmbedFont::Always, true, OutputFormat::Ass, "Wanted"},
        {EmbedFont::Never, false, OutputFormat::Ass, nullptr},
        {EmbedFont::Always, false, OutputFormat::Mlt, nullptr},
    };
    for (const Case& c : cases) {
        // Labels failures with the embed setting times ten plus 1 when the family is installed,
        // for example 11.
        SCOPED_TRACE(static_cast<int>(c.when) * 10 + (c.installed ? 1 : 0));
        DanmakuConfig config = valid();
        config.output_format = c.format;
        config.layout.font = "Wanted Family";
        config.layout.embed_font = c.when;
        // The texts hold 'b', an accented e and 'a', so the subset must cover characters from more
        // than one text.
        config.level1_texts = {"b\xC3\xA9", "a"};  // "bé"
        StandInMetrics metrics;
        metrics.installed = c.installed;
        Random random(1);
        auto outcome = generate_otio_file(config, random, &metrics);
        ASSERT_TRUE(outcome) << outcome.error().display();
        const std::string file = read_all(config.output_path);
        // The answer reports an embedded font exactly when the file is expected to carry one.
        EXPECT_EQ(outcome.value().embedded_font.has_value(), c.style != nullptr);
        if (c.style == nullptr) {
            EXPECT_EQ(file.find("[Fonts]"), std::string::npos);
            if (c.format == OutputFormat::Ass) {
                // Without embedding, the style still names the requested family as written in the
                // request, not the measured one.
                EXPECT_NE(file.find("Style: Danmaku,Wanted Family,"), std::string::npos);
            }
            continue;
        }
        // With embedding, the style names the family that was measured, so the player uses the
        // embedded font.
        EXPECT_NE(file.find(std::string("Style: Danmaku,") + c.style + ","), std::string::npos) << file;
        // "FONT" in 6-bit groups plus 33, before the events.
        const std::string name = c.installed ? "Wanted" : "StandIn";
        EXPECT_NE(file.find("\n[Fonts]\nfontname: " + name + "_0.ttf\n2E^/6!\n\n[Events]\n"), std::string::npos)
            << file;
        // The subset is asked for each character once, in code point order, whatever order the
        // texts used.
        EXPECT_EQ(metrics.asked, (std::vector<char32_t>{U'a', U'b', U'\u00E9'}));
    }
}
