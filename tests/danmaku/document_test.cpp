/*
 * Checks the timeline document two ways. The text that write_timeline streams into a StringSink
 * must equal oracle::to_text of the tree from oracle::build_timeline, byte for byte, for every
 * scene shape tried. The tree is also walked to pin its layout: tracks with an optional leading
 * gap, the clip, its Transform effect with the Pan and Tilt key frames, the title HTML and the
 * stroke settings. The helpers in the anonymous namespace build scenes and reach into the tree.
 * One golden test runs the whole generator from a fixed seed against a fixture file, and
 * draw_colour is checked for its colour range and for when it uses the random source.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <span>
#include <sstream>

#include "danmaku/generator.hpp"
#include "danmaku/layout.hpp"
#include "danmaku/text_form.hpp"
#include "danmaku/timeline_writer.hpp"
#include "oracle/timeline_tree.hpp"

using namespace ribbonfall::danmaku;
using json::Value;

namespace {

// A title as the random layout places it.
PlacedTitle title(std::int64_t start, std::int64_t duration, std::string text = "hello", std::uint64_t track = 0) {
    // Every field except start, duration, text and track gets a fixed value, so a test sets only
    // what it checks. The Pan and Tilt tests read these back: tilt 0.25, with entry and exit from
    // random_pan_entry and random_pan_exit.
    PlacedTitle t;
    t.text = std::move(text);
    t.start_frame = start;
    t.duration_frames = duration;
    t.tilt = 0.25;
    t.track = track;
    t.font_size = 64;
    t.colour = "#ffffff";
    t.pan_entry = random_pan_entry;
    t.pan_exit = random_pan_exit;
    return t;
}

// The font family is always "OPPO Sans 4.0" here; StreamedTextEqualsTheTreesText overrides it to
// try a second font.
Scene scene_of(std::vector<PlacedTitle> titles, double frame_rate = 25.0, bool outline = true) {
    Scene scene;
    scene.frame_rate = frame_rate;
    scene.outline = outline;
    scene.font_family = "OPPO Sans 4.0";
    scene.titles = std::move(titles);
    return scene;
}

// Names come back in the order the object holds them, so comparing against a vector checks both
// which keys exist and their order; the expected lists below are alphabetical.
std::vector<std::string> keys_of(const Value& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.as_object().members()) keys.push_back(key);
    return keys;
}

// Binary mode keeps the bytes exactly as written for the golden comparison; a path that cannot be
// opened yields an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// This is the streaming path under test, as opposed to the oracle tree it is compared with.
std::string streamed(const Scene& scene) {
    text_form::StringSink sink;
    write_timeline(scene, sink);
    return sink.str();
}

// Takes child 0 of the track, which is the clip only when the title starts at frame 0 or earlier;
// a title at frame 50 would give its Gap instead, so callers use title(0, ...).
const Value& clip_of(const Value& doc, std::size_t track = 0) {
    return doc["tracks"]["children"][track]["children"][0];
}

// Index 0 is the entry of Type 24, which holds the title blob, and index 1 is the Type 28 stroke
// entry, as ClipCarriesItsLengthOneTransformAndTheTitle checks.
const Value& settings_of(const Value& clip, std::size_t i) {
    return clip["media_reference"]["parameters"]["Resolve_OTIO"][i];
}

}  // namespace

// With seed 7 the output is deterministic, and the level-3 texts hold quotes, markup, an entity, a
// newline and a backslash, so the fixture also pins how they are escaped.
TEST(Document, GoldenFileForAFixedSeed) {
    DanmakuConfig config;
    config.output_path = ::testing::TempDir() + "golden.otio";
    config.total_danmaku = 4;
    config.colorful_ratio = 0.5;
    config.outside_stroke_enabled = true;
    config.duration_seconds = 4;
    config.frame_rate = 25;
    config.level1_texts = {"前方高能！"};
    config.level3_texts = {"say \"hi\" <b>&amp;", "two\nlines\\"};
    Random random(7);
    auto outcome = generate_otio_file(config, random);
    // ASSERT stops here on failure so the file comparison never reads a file that was not written.
    ASSERT_TRUE(outcome) << outcome.error().display();
    EXPECT_EQ(outcome.value().message(), "Successfully generated 4 danmaku items");
    EXPECT_EQ(read_file(config.output_path), read_file(FIXTURES_DIR "/seed7.otio"));
}

// A title starting at frame 50 needs a leading 50-frame gap, so this pins both the document head
// through the gap and the document tail.
TEST(Document, BeginsAsDocumentedForOneCommentAtFrameFifty) {
    const std::string text = streamed(scene_of({title(50, 60)}));
    // The two writers are first shown to agree, so the exact text below holds for both.
    EXPECT_EQ(text, oracle::to_text(oracle::build_timeline(scene_of({title(50, 60)}))));
    // The gap's duration is the title's start frame printed as the integer 50, while start_time is
    // the float 0.0.
    const char* expected =
        "{\n"
        "  \"OTIO_SCHEMA\": \"Timeline.1\",\n"
        "  \"global_start_time\": {\n"
        "    \"OTIO_SCHEMA\": \"RationalTime.1\",\n"
        "    \"rate\": 25.0,\n"
        "    \"value\": 180000.0\n"
        "  },\n"
        "  \"metadata\": {\n"
        "    \"Resolve_OTIO\": {\n"
        "      \"Resolve OTIO Meta Version\": \"1.0\"\n"
        "    }\n"
        "  },\n"
        "  \"name\": \"\",\n"
        "  \"tracks\": {\n"
        "    \"OTIO_SCHEMA\": \"Stack.1\",\n"
        "    \"children\": [\n"
        "      {\n"
        "        \"OTIO_SCHEMA\": \"Track.1\",\n"
        "        \"children\": [\n"
        "          {\n"
        "            \"OTIO_SCHEMA\": \"Gap.1\",\n"
        "            \"metadata\": {},\n"
        "            \"name\": \"\",\n"
        "            \"source_range\": {\n"
        "              \"OTIO_SCHEMA\": \"TimeRange.1\",\n"
        "              \"duration\": {\n"
        "                \"OTIO_SCHEMA\": \"RationalTime.1\",\n"
        "                \"rate\": 25.0,\n"
        "                \"value\": 50\n"
        "              },\n"
        "              \"start_time\": {\n"
        "                \"OTIO_SCHEMA\": \"RationalTime.1\",\n"
        "                \"rate\": 25.0,\n"
        "                \"value\": 0.0\n"
        "              }\n"
        "            }\n"
        "          },\n"
        "          {\n"
        "            \"OTIO_SCHEMA\": \"Clip.1\",\n";
    // If the text is shorter than the expected prefix, substr returns the whole text and the
    // comparison fails instead of throwing.
    EXPECT_EQ(text.substr(0, std::string(expected).size()), expected);
    const char* ending =
        "        ],\n"
        "        \"effects\": [],\n"
        "        \"kind\": \"Video\",\n"
        "        \"markers\": [],\n"
        "        \"metadata\": {\n"
        "          \"Resolve_OTIO\": {\n"
        "            \"Locked\": false\n"
        "          }\n"
        "        },\n"
        "        \"name\": \"Video 1\",\n"
        "        \"source_range\": null\n"
        "      }\n"
        "    ],\n"
        "    \"effects\": [],\n"
        "    \"markers\": [],\n"
        "    \"metadata\": {},\n"
        "    \"name\": \"tracks\",\n"
        "    \"source_range\": null\n"
        "  }\n"
        "}";
    // Without this guard, text.size() - ending size would wrap around for a short text and substr
    // would throw out_of_range.
    ASSERT_GE(text.size(), std::string(ending).size());
    EXPECT_EQ(text.substr(text.size() - std::string(ending).size()), ending);
}

// A rate of 29.97 shows that the rate reaches global_start_time even when there is no track to
// carry it.
TEST(Document, EmptyScheduleGivesACompleteDocumentWithNoTracks) {
    Value doc = oracle::build_timeline(scene_of({}, 29.97));
    EXPECT_EQ(keys_of(doc),
              (std::vector<std::string>{"OTIO_SCHEMA", "global_start_time", "metadata", "name", "tracks"}));
    EXPECT_TRUE(doc["tracks"]["children"].as_array().empty());
    // The streamed side prints the empty children array inline as [] followed by a comma.
    EXPECT_NE(streamed(scene_of({}, 29.97)).find("\"children\": [],\n"), std::string::npos);
    EXPECT_EQ(doc["global_start_time"]["rate"], Value(29.97));
    EXPECT_EQ(doc["global_start_time"]["value"], Value(180000.0));
}

// Each title gets its own track (track = its index). A gap appears only for a start above zero:
// starts 50, 0, -12 and 1 give 2, 1, 1 and 2 children.
TEST(Document, TracksHoldAGapOnlyForCommentsStartingAfterFrameZero) {
    std::vector<PlacedTitle> items;
    // items.size() is read before the push, so the tracks are numbered 0 to 3 in the order of the
    // starts.
    for (std::int64_t start : {50, 0, -12, 1}) items.push_back(title(start, 60, "t", items.size()));
    Value doc = oracle::build_timeline(scene_of(items));
    const auto& tracks = doc["tracks"]["children"].as_array();
    ASSERT_EQ(tracks.size(), 4u);
    const std::size_t expected_children[] = {2, 1, 1, 2};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(tracks[k]["name"], Value("Video " + std::to_string(k + 1)));
        EXPECT_EQ(keys_of(tracks[k]), (std::vector<std::string>{"OTIO_SCHEMA", "children", "effects", "kind", "markers",
                                                                "metadata", "name", "source_range"}));
        const auto& children = tracks[k]["children"].as_array();
        ASSERT_EQ(children.size(), expected_children[k]);
        EXPECT_EQ(children.back()["OTIO_SCHEMA"], Value("Clip.1"));
        if (children.size() == 2) {
            EXPECT_EQ(keys_of(children[0]),
                      (std::vector<std::string>{"OTIO_SCHEMA", "metadata", "name", "source_range"}));
            // The gap lasts from frame 0 up to the clip, so its duration equals the start frame:
            // 50 frames for track 1 and 1 frame for track 4.
            EXPECT_EQ(children[0]["source_range"]["duration"]["value"], Value(items[k].start_frame));
            EXPECT_EQ(children[0]["source_range"]["start_time"]["value"], Value(0.0));
        }
    }
}

// The clip's duration is the title's 60 frames at the scene rate, with start_time 0.0 and exactly
// one effect.
TEST(Document, ClipCarriesItsLengthOneTransformAndTheTitle) {
    Value doc = oracle::build_timeline(scene_of({title(0, 60)}));
    const Value& clip = clip_of(doc);
    EXPECT_EQ(keys_of(clip), (std::vector<std::string>{"OTIO_SCHEMA", "effects", "markers", "media_reference",
                                                       "metadata", "name", "source_range"}));
    EXPECT_EQ(clip["name"], Value("Text"));
    // The whole metadata object is compared as text, so an extra member or a change of indentation
    // fails.
    EXPECT_EQ(oracle::to_text(clip["metadata"]), "{\n  \"Resolve_OTIO\": {\n    \"Generator Type\": \"Rich\"\n  }\n}");
    EXPECT_EQ(clip["source_range"]["duration"]["value"], Value(60));
    EXPECT_EQ(clip["source_range"]["start_time"]["value"], Value(0.0));
    EXPECT_EQ(clip["source_range"]["duration"]["rate"], Value(25.0));
    ASSERT_EQ(clip["effects"].as_array().size(), 1u);
    const Value& effect = clip["effects"][0];
    EXPECT_EQ(effect["name"], Value("Transform"));
    EXPECT_EQ(effect["effect_name"], Value("Resolve Effect"));
    EXPECT_EQ(effect["metadata"]["Resolve_OTIO"]["Type"], Value(2));
    EXPECT_EQ(effect["metadata"]["Resolve_OTIO"]["Enabled"], Value(true));
    EXPECT_EQ(clip["media_reference"]["generator_kind"], Value("Rich"));
    // The media reference holds exactly two parameter entries, of Type 24 and Type 28 in that
    // order.
    EXPECT_EQ(settings_of(clip, 0)["Type"], Value(24));
    EXPECT_EQ(settings_of(clip, 1)["Type"], Value(28));
    EXPECT_EQ(clip["media_reference"]["parameters"]["Resolve_OTIO"].as_array().size(), 2u);
}

// For a positive duration d there are two keys: "0" holds the entry value 0.6 and "d" holds the
// exit value, both taken from title(). At d = 0 both keys land on "0" and only the exit value
// remains. At d = -5 the exit key "-5" comes before the entry key "0".
TEST(Motion, PanKeyFramesFollowTheClipLength) {
    struct Case {
        std::int64_t duration;
        std::string expected_keys;  // the "Key Frames" object's text, members in order
    };
    // Builds one member's text at the nesting depth that to_text uses when it prints the Key
    // Frames object on its own.
    auto key = [](const char* frame, const char* value) {
        return std::string("\"") + frame + "\": {\n    \"Value\": " + value +
               ",\n    \"Variant Type\": \"Double\"\n  }";
    };
    const Case cases[] = {
        {60, "{\n  " + key("0", "0.6") + ",\n  " + key("60", "-0.5528645833333334") + "\n}"},
        {1000, "{\n  " + key("0", "0.6") + ",\n  " + key("1000", "-0.5528645833333334") + "\n}"},
        {0, "{\n  " + key("0", "-0.5528645833333334") + "\n}"},
        {-5, "{\n  " + key("-5", "-0.5528645833333334") + ",\n  " + key("0", "0.6") + "\n}"},
    };
    for (const auto& c : cases) {
        Value doc = oracle::build_timeline(scene_of({title(0, c.duration)}));
        const Value& pan = clip_of(doc)["effects"][0]["metadata"]["Resolve_OTIO"]["Parameters"][0];
        // Streaming the duration labels which case failed.
        EXPECT_EQ(oracle::to_text(pan["Key Frames"]), c.expected_keys) << c.duration;
        EXPECT_EQ(pan["Parameter Value"], Value(0.6));
        EXPECT_EQ(pan["Parameter ID"], Value("transformationPan"));
    }
}

// Tilt has a single key at frame 0 whatever the clip length; zero and negative offsets are
// included, and the range is fixed at plus or minus 4.
TEST(Motion, TiltHoldsTheOffsetWithOneKeyFrame) {
    for (double offset : {0.25, -0.4, 0.0}) {
        PlacedTitle t = title(0, 60);
        t.tilt = offset;
        Value doc = oracle::build_timeline(scene_of({t}));
        const Value& tilt = clip_of(doc)["effects"][0]["metadata"]["Resolve_OTIO"]["Parameters"][1];
        EXPECT_EQ(tilt["Parameter ID"], Value("transformationTilt"));
        EXPECT_EQ(tilt["Parameter Value"], Value(offset));
        EXPECT_EQ(tilt["Key Frames"].as_object().size(), 1u);
        EXPECT_EQ(tilt["Key Frames"]["0"]["Value"], Value(offset));
        EXPECT_EQ(keys_of(tilt), (std::vector<std::string>{"Default Parameter Value", "Key Frames", "Parameter ID",
                                                           "Parameter Value", "Variant Type", "maxValue", "minValue"}));
        EXPECT_EQ(tilt["maxValue"], Value(4.0));
        EXPECT_EQ(tilt["minValue"], Value(-4.0));
        EXPECT_EQ(tilt["Default Parameter Value"], Value(0.0));
    }
}

// The text goes into the span as given, with <, &, quotes and the newline not escaped; only the
// size and colour arguments change the template.
TEST(Title, HtmlIsTheTemplateWithTheCommentUnchanged) {
    EXPECT_EQ(title_html("a<b & \"c\"\nd", 64, "#ffffff"),
              "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
              "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
              "p, li { white-space: pre-wrap; }\n"
              "</style></head><body style=\" font-family:'.AppleSystemUIFont'; font-size:13pt; font-weight:400; "
              "font-style:normal;\">\n"
              "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
              "-qt-block-indent:0; text-indent:0px; line-height:0; -qt-line-height-type: line-distance;\"><span "
              "style=\" font-family:'OPPO Sans 4.0'; font-size:64pt; font-weight:200; color:#ffffff;\">a<b & "
              "\"c\"\nd</span></p></body></html>");
}

// Two generators share seed 4. If draw_colour(false) drew a number, the next unit() values would
// differ.
TEST(Title, PlainCommentsAreWhiteWithoutADraw) {
    Random used(4), untouched(4);
    EXPECT_EQ(draw_colour(false, used), "#ffffff");
    EXPECT_EQ(used.unit(), untouched.unit());
}

// Every colourful channel is two hex digits from 80 to ff. Over 4000 draws from seed 8, each
// channel must reach all 128 values, with "80" the smallest and "ff" the largest.
TEST(Title, ColourfulCommentsAreLightAndCoverTheRange) {
    Random random(8);
    // Each channel's high digit must be 8 to f, which keeps every colour light.
    const std::regex light("#[89a-f][0-9a-f][89a-f][0-9a-f][89a-f][0-9a-f]");
    std::set<std::string> channel_values[3];
    for (int n = 0; n < 4000; ++n) {
        std::string colour = draw_colour(true, random);
        ASSERT_TRUE(std::regex_match(colour, light)) << colour;
        // For c = 0, 1, 2 this takes characters 1-2, 3-4 and 5-6, the red, green and blue digits
        // after the '#'.
        for (std::size_t c = 0; c < 3; ++c) channel_values[c].insert(colour.substr(1 + 2 * c, 2));
    }
    for (const auto& values : channel_values) {
        EXPECT_EQ(values.size(), 128u);
        EXPECT_EQ(*values.begin(), "80");
        EXPECT_EQ(*values.rbegin(), "ff");
    }
}

// The outline switch changes only Enabled, the stroke size (1 or 0) and outside-only. The colour,
// the defaults and the range stay the same either way.
TEST(Title, OutlineFollowsTheSwitchWhileDefaultsStay) {
    for (bool on : {true, false}) {
        Value doc = oracle::build_timeline(scene_of({title(0, 60)}, 25.0, on));
        const Value& reference = clip_of(doc)["media_reference"];
        const Value& stroke = reference["parameters"]["Resolve_OTIO"][1];
        EXPECT_EQ(stroke["Enabled"], Value(on));
        EXPECT_EQ(stroke["Effect Name"], Value("Stroke"));
        const Value& colour = stroke["Parameters"][0];
        const Value& size = stroke["Parameters"][1];
        const Value& outside = stroke["Parameters"][2];
        EXPECT_EQ(colour["Parameter Value"], Value("#000000"));
        EXPECT_EQ(size["Parameter Value"], Value(on ? 1 : 0));
        EXPECT_EQ(size["Default Parameter Value"], Value(1));
        EXPECT_EQ(size["maxValue"], Value(16.0));
        EXPECT_EQ(size["minValue"], Value(0.0));
        EXPECT_EQ(outside["Parameter ID"], Value("strokeOutsideOnly"));
        EXPECT_EQ(outside["Parameter Value"], Value(on));
        EXPECT_EQ(outside["Default Parameter Value"], Value(false));
        // The title blob entry carries only its ID and the HTML and no value or range members.
        const Value& blob = reference["parameters"]["Resolve_OTIO"][0]["Parameters"][1];
        EXPECT_EQ(keys_of(blob), (std::vector<std::string>{"Parameter ID", "Title HTML"}));
    }
}

// The file is written straight from the scene; it must match the plain tree's
// text byte for byte for every shape: gaps or none, clip lengths of every sign,
// fixed titles with one Pan key, tracks holding several clips, hostile texts,
// other fonts, rates and both outline settings.
TEST(Document, StreamedTextEqualsTheTreesText) {
    // Each text tests one thing: a gap, CJK and emoji, quotes and control bytes, a zero-length
    // clip, a negative duration with empty text, text that looks like numbers, and markup far
    // along the timeline.
    std::vector<PlacedTitle> titles = {
        title(50, 60, "plain"),
        title(0, 75, "中文 弹幕 🎬"),
        title(-30, 0, "quote \" backslash \\ newline \n tab \t ctl \x01 del \x7f"),
        title(12, -7, ""),
        title(1, 1, "700000000013 0.700000000019 4000000017"),
        title(99999, 150, "<span>&amp;</span>"),
    };
    for (std::size_t k = 0; k < titles.size(); ++k) {
        // Track numbers are sparse (0, 1000, … 5000) rather than consecutive.
        titles[k].track = k * 1000;
        titles[k].colour = k % 2 == 1 ? "#8fa0ff" : "#ffffff";
        // Tilts run from -0.4 in steps of 0.13, and font sizes from 50 to 80 in steps of 6.
        titles[k].tilt = -0.4 + 0.13 * static_cast<double>(k);
        titles[k].font_size = static_cast<std::uint32_t>(50 + 6 * k);
    }
    // Lanes-like titles: their own entry and exit, fixed ones, several on one track.
    PlacedTitle fixed = title(10, 100, "top", 7000);
    // A Top title with pan_entry 0.0 is one of the fixed titles with a single Pan key.
    fixed.kind = TitleKind::Top;
    fixed.pan_entry = 0.0;
    fixed.tilt = 0.4537037037037037;
    PlacedTitle reverse = title(0, 40, "reverse", 7001);
    reverse.pan_entry = -0.61171875;
    reverse.pan_exit = 0.61171875;
    // On track 7002, a covers frames 5 to 25, b starts exactly where a ends, and c starts at 70
    // after a space.
    PlacedTitle packed_a = title(5, 20, "a", 7002), packed_b = title(25, 20, "b", 7002),
                packed_c = title(70, 3, "c", 7002);
    for (PlacedTitle* t : {&fixed, &reverse, &packed_a, &packed_b, &packed_c}) titles.push_back(*t);

    // 2 stroke settings × 5 rates × 2 fonts gives 20 scenes, each built from the same titles.
    for (bool stroke : {true, false}) {
        for (double rate : {25.0, 29.97, 50.0, 23.976, 1000.0}) {
            for (const char* font : {"OPPO Sans 4.0", "Noto Sans CJK SC"}) {
                Scene scene = scene_of(titles, rate, stroke);
                scene.font_family = font;
                // Streaming the rate, stroke and font names the failing combination.
                EXPECT_EQ(streamed(scene), oracle::to_text(oracle::build_timeline(scene)))
                    << "rate " << rate << " stroke " << stroke << " font " << font;
            }
        }
    }
    // The empty scene is compared too, at the default rate and outline.
    EXPECT_EQ(streamed(scene_of({})), oracle::to_text(oracle::build_timeline(scene_of({}))));
}

// A title whose escaped text is larger than the sink's buffer goes through the
// sink's own writer and still comes out whole.
TEST(Document, ATitleLongerThanTheBufferIsWrittenWhole) {
    // Each '"' escapes to two bytes, so this title's text alone is 400000 bytes once escaped.
    Scene scene = scene_of({title(5, 60, std::string(200000, '"'))});
    EXPECT_EQ(streamed(scene), oracle::to_text(oracle::build_timeline(scene)));
}
