#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <span>
#include <sstream>

#include "danmaku/generator.hpp"
#include "danmaku/motion.hpp"
#include "danmaku/text_form.hpp"
#include "danmaku/timeline.hpp"
#include "danmaku/title.hpp"

using namespace danmaku;
using json::Value;

namespace {

DanmakuItem item(std::int64_t start, std::int64_t duration, std::string text = "hello", std::uint64_t index = 0) {
    DanmakuItem i;
    i.text = std::move(text);
    i.start_frame = start;
    i.duration_frames = duration;
    i.vertical_offset = 0.25;
    i.index = index;
    i.font_size = 64;
    i.is_colorful = false;
    return i;
}

std::vector<std::string> keys_of(const Value& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.as_object().members()) keys.push_back(key);
    return keys;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The whole document as one tree, each comment's colour drawn in schedule
// order: the reference that the streamed text must equal byte for byte.
Value build_timeline(std::span<const DanmakuItem> items, double frame_rate, bool outline, Random& random) {
    json::Array tracks;
    for (const auto& i : items) tracks.push_back(build_track(i, outline, frame_rate, colour_text(i, random)));
    return build_document(frame_rate, std::move(tracks));
}

const Value& settings_of(const Value& clip, std::size_t i) {
    return clip["media_reference"]["parameters"]["Resolve_OTIO"][i];
}

}  // namespace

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
    ASSERT_TRUE(outcome) << outcome.error().display();
    EXPECT_EQ(outcome.value(), "Successfully generated 4 danmaku items");
    EXPECT_EQ(read_file(config.output_path), read_file(FIXTURES_DIR "/seed7.otio"));
}

TEST(Document, BeginsAsDocumentedForOneCommentAtFrameFifty) {
    DanmakuItem one = item(50, 60);
    Random random(1);
    std::string text = text_form::to_text(build_timeline({&one, 1}, 25.0, true, random));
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
    ASSERT_GE(text.size(), std::string(ending).size());
    EXPECT_EQ(text.substr(text.size() - std::string(ending).size()), ending);
}

TEST(Document, EmptyScheduleGivesACompleteDocumentWithNoTracks) {
    Random random(1);
    Value doc = build_timeline({}, 29.97, true, random);
    EXPECT_EQ(keys_of(doc),
              (std::vector<std::string>{"OTIO_SCHEMA", "global_start_time", "metadata", "name", "tracks"}));
    EXPECT_TRUE(doc["tracks"]["children"].as_array().empty());
    EXPECT_NE(text_form::to_text(doc).find("\"children\": [],\n"), std::string::npos);
    EXPECT_EQ(doc["global_start_time"]["rate"], Value(29.97));
    EXPECT_EQ(doc["global_start_time"]["value"], Value(180000.0));
}

TEST(Document, TracksHoldAGapOnlyForCommentsStartingAfterFrameZero) {
    std::vector<DanmakuItem> items;
    for (std::int64_t start : {50, 0, -12, 1}) items.push_back(item(start, 60, "t", items.size()));
    Random random(1);
    Value doc = build_timeline(items, 25.0, true, random);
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
            EXPECT_EQ(children[0]["source_range"]["duration"]["value"], Value(items[k].start_frame));
            EXPECT_EQ(children[0]["source_range"]["start_time"]["value"], Value(0.0));
        }
    }
}

TEST(Document, ClipCarriesItsLengthOneTransformAndTheTitle) {
    Value clip = build_clip(item(0, 60), true, 25.0, "#ffffff");
    EXPECT_EQ(keys_of(clip), (std::vector<std::string>{"OTIO_SCHEMA", "effects", "markers", "media_reference",
                                                       "metadata", "name", "source_range"}));
    EXPECT_EQ(clip["name"], Value("Text"));
    EXPECT_EQ(text_form::to_text(clip["metadata"]),
              "{\n  \"Resolve_OTIO\": {\n    \"Generator Type\": \"Rich\"\n  }\n}");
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
    EXPECT_EQ(settings_of(clip, 0)["Type"], Value(24));
    EXPECT_EQ(settings_of(clip, 1)["Type"], Value(28));
    EXPECT_EQ(clip["media_reference"]["parameters"]["Resolve_OTIO"].as_array().size(), 2u);
}

TEST(Motion, PanKeyFramesFollowTheClipLength) {
    struct Case {
        std::int64_t duration;
        std::string expected_keys;  // the "Key Frames" object's text, members in order
    };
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
        Value pan = build_transform_effect(item(0, c.duration))["metadata"]["Resolve_OTIO"]["Parameters"][0];
        EXPECT_EQ(text_form::to_text(pan["Key Frames"]), c.expected_keys) << c.duration;
        EXPECT_EQ(pan["Parameter Value"], Value(0.6));
        EXPECT_EQ(pan["Parameter ID"], Value("transformationPan"));
    }
}

TEST(Motion, TiltHoldsTheOffsetWithOneKeyFrame) {
    for (double offset : {0.25, -0.4, 0.0}) {
        DanmakuItem i = item(0, 60);
        i.vertical_offset = offset;
        Value effect = build_transform_effect(i);
        const Value& tilt = effect["metadata"]["Resolve_OTIO"]["Parameters"][1];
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

TEST(Title, PlainCommentsAreWhiteWithoutADraw) {
    Random used(4), untouched(4);
    EXPECT_EQ(colour_text(item(0, 1), used), "#ffffff");
    EXPECT_EQ(used.unit(), untouched.unit());
}

TEST(Title, ColourfulCommentsAreLightAndCoverTheRange) {
    Random random(8);
    DanmakuItem colourful = item(0, 1);
    colourful.is_colorful = true;
    const std::regex light("#[89a-f][0-9a-f][89a-f][0-9a-f][89a-f][0-9a-f]");
    std::set<std::string> channel_values[3];
    for (int n = 0; n < 4000; ++n) {
        std::string colour = colour_text(colourful, random);
        ASSERT_TRUE(std::regex_match(colour, light)) << colour;
        for (std::size_t c = 0; c < 3; ++c) channel_values[c].insert(colour.substr(1 + 2 * c, 2));
    }
    for (const auto& values : channel_values) {
        EXPECT_EQ(values.size(), 128u);
        EXPECT_EQ(*values.begin(), "80");
        EXPECT_EQ(*values.rbegin(), "ff");
    }
}

TEST(Title, OutlineFollowsTheSwitchWhileDefaultsStay) {
    for (bool on : {true, false}) {
        Value reference = build_generator_reference("html", on);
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
        const Value& blob = reference["parameters"]["Resolve_OTIO"][0]["Parameters"][1];
        EXPECT_EQ(keys_of(blob), (std::vector<std::string>{"Parameter ID", "Title HTML"}));
    }
}

// The file is written track by track from a stencil; it must match the tree's
// text byte for byte for every shape of track.
TEST(Document, StreamedTextEqualsTheTreesText) {
    std::vector<DanmakuItem> items = {
        item(50, 60, "plain"),
        item(0, 75, "中文 弹幕 🎬"),
        item(-30, 0, "quote \" backslash \\ newline \n tab \t ctl \x01 del \x7f"),
        item(12, -7, ""),
        item(1, 1, "700000000013 0.700000000019 4000000017"),  // looks like the stencil's own markers
        item(99999, 150, "<span>&amp;</span>"),
    };
    for (std::size_t k = 0; k < items.size(); ++k) {
        items[k].index = k * 1000;
        items[k].is_colorful = k % 2 == 1;
        items[k].vertical_offset = -0.4 + 0.13 * static_cast<double>(k);
        items[k].font_size = static_cast<std::uint32_t>(50 + 6 * k);
    }
    for (bool stroke : {true, false}) {
        for (double rate : {25.0, 29.97, 50.0, 23.976, 1000.0}) {
            Random tree_random(5), stream_random(5);
            std::string tree = text_form::to_text(build_timeline(items, rate, stroke, tree_random));
            text_form::StringSink sink;
            write_timeline(items, rate, stroke, stream_random, sink);
            EXPECT_EQ(sink.str(), tree) << "rate " << rate << " stroke " << stroke;
        }
    }
    Random a(1), b(1);
    text_form::StringSink empty;
    write_timeline({}, 50.0, true, a, empty);
    EXPECT_EQ(empty.str(), text_form::to_text(build_timeline({}, 50.0, true, b)));
}
