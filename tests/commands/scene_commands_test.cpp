// The commands the page's preview, seed, import and long runs rest on: the
// preview answers exactly the scene the file is written from, a seed
// reproduces a file, a stopped run leaves nothing behind.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "commands/commands.hpp"
#include "support/json_shape.hpp"
#include "timeline_reading.hpp"

using namespace ribbonfall;
using namespace ribbonfall::commands;
using nlohmann::json;

namespace {

std::filesystem::path fresh_dir(const std::string& name) {
    // No prefix here, unlike the outcome tests; each test passes its own name, and leftovers from
    // an earlier run are removed first.
    const auto dir = std::filesystem::path(::testing::TempDir()) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string read_text(const std::filesystem::path& path) {
    // Binary mode keeps line endings as written, so two files compare byte for byte.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

json request(const std::filesystem::path& output, std::uint64_t count, std::uint64_t seed) {
    // The texts mix CJK, a quote, a backslash and a tab, so escaping in the file must round-trip
    // to what the preview reports; 29.97 gives a frame rate that is not a whole number.
    return {{"output_path", output.string()},  {"total_danmaku", count},
            {"colorful_ratio", 0.5},           {"outside_stroke_enabled", true},
            {"duration_seconds", 20},          {"frame_rate", 29.97},
            {"level1_texts", {"第一", "one"}}, {"level2_texts", {"second \"level\" \\ \t"}},
            {"level3_texts", {"三"}},          {"seed", seed}};
}

// What the page receives: large answers arrive already written as text.
json answer(const Reply& reply) { return reply.json_text ? json::parse(*reply.json_text) : reply.value; }

// The scene's shape as the page reads it.
const json& scene_schema() {
    // Parsed once per test process from the page's directory given by PAGE_LIB_DIR; each later
    // call reuses the same object.
    static const json schema = json::parse(read_text(std::string(PAGE_LIB_DIR) + "/scene.schema.json"));
    return schema;
}

std::vector<std::string> names(const std::filesystem::path& dir) {
    std::vector<std::string> found;
    // Directory order is unspecified, so callers compare this only where at most one name is
    // expected.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) found.push_back(entry.path().filename());
    return found;
}

}  // namespace

// Random and lanes layouts: every title the preview answers is the clip the
// file holds at the same place in the same order, key frames included. Two
// seconds is shorter than a crossing: titles pulled back before the start
// play from frame 0 in the file, so the preview starts them there too.
TEST(PreviewCommand, AnswersTheTitlesExactlyWhereTheFilePlacesThem) {
    const auto dir = fresh_dir("preview-vs-file");
    // The default random layout at 20 s, the lanes layout on a 1280 by 720 frame with packed
    // tracks, and the random layout at 2 s.
    const std::pair<json, int> cases[] = {
        {json(nullptr), 20},
        {json{{"mode", "lanes"}, {"frame", {1280, 720}}, {"tracks", "packed"}}, 20},
        {json(nullptr), 2},
    };
    for (const auto& [layout, seconds] : cases) {
        SCOPED_TRACE(layout.dump() + " " + std::to_string(seconds) + " s");
        // Writing and previewing use the same seed 99 and 60 titles, so both draw the same scene.
        json config = request(dir / "scene.otio", 60, 99);
        config["duration_seconds"] = seconds;
        if (!layout.is_null()) config["layout"] = layout;
        const Reply written = generate_danmaku({{"config", config}});
        ASSERT_TRUE(written.ok) << written.value;
        config["output_path"] = "";  // the preview needs none
        const Reply reply = preview_danmaku({{"config", config}});
        ASSERT_TRUE(reply.ok) << reply.value;
        const json preview = answer(reply);
        // An empty string means the preview fits the page's scene schema.
        EXPECT_EQ(ribbonfall::testing::shape_fault(preview, scene_schema()), "");

        const auto file = ribbonfall::danmaku::testing::read_timeline(read_text(dir / "scene.otio"));
        const json& titles = preview["titles"];
        // Titles and clips are matched by index, so the preview must keep the file's order as well
        // as its count.
        ASSERT_EQ(titles.size(), file.clips.size());
        EXPECT_EQ(preview["tracks"], file.track_names.size());
        EXPECT_EQ(preview["rate"], 29.97);
        // 20 × 29.97 = 599.4 rounds to 599; 2 × 29.97 = 59.94 rounds to 60.
        EXPECT_EQ(preview["frames"], seconds == 20 ? 599 : 60);  // at 29.97, to the nearest frame
        EXPECT_EQ(preview["outline"], true);
        const bool lanes = !layout.is_null();
        // Without a layout the frame is 1920 by 1080; the lanes case reports the frame it was
        // given.
        EXPECT_EQ(preview["frame"], lanes ? json({1280, 720}) : json({1920, 1080}));
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const json& title = titles[i];
            const auto& clip = file.clips[i];
            EXPECT_EQ(title["text"], clip.text);
            EXPECT_EQ(title["track"], clip.track);
            EXPECT_EQ(title["start"], clip.start);
            EXPECT_EQ(title["duration"], clip.duration);
            EXPECT_EQ(title["size"], clip.font_size);
            EXPECT_EQ(title["colour"], clip.colour);
            // The tilt is read from the clip's key frame at time 0, and the preview's pan pair is
            // the clip's first and last pan key frames.
            EXPECT_EQ(title["tilt"], clip.tilt.at(0));
            EXPECT_EQ(title["pan"][0], clip.pan.begin()->second);
            EXPECT_EQ(title["pan"][1], clip.pan.rbegin()->second);
            EXPECT_EQ(title["kind"], "scroll");
            EXPECT_EQ(title["width"].get<double>() > 0, lanes) << "measured only by the lanes layout";
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(PreviewCommand, RefusesWhatGenerateRefuses) {
    // The expected text quotes 300000 and 300001, so this count is one past max_preview_titles.
    json too_many = request("", max_preview_titles + 1, 1);
    too_many["duration_seconds"] = 3600;
    json no_texts = request("", 5, 1);
    // All three text lists are emptied, leaving nothing to draw from.
    no_texts["level1_texts"] = no_texts["level2_texts"] = no_texts["level3_texts"] = json::array();
    const std::pair<json, std::string> cases[] = {
        {json::object(),
         "invalid args `config` for command `preview_danmaku`: command preview_danmaku missing required "
         "key config"},
        {{{"config", no_texts}}, "Invalid configuration: At least one level text is required"},
        {{{"config", too_many}}, "预览最多显示 300000 条弹幕，这次有 300001 条：请直接生成文件"},
        {{{"config", {{"output_path", ""}}}},
         "invalid args `config` for command `preview_danmaku`: missing field `total_danmaku`"},
    };
    for (const auto& [args, text] : cases) {
        const Reply reply = preview_danmaku(args);
        EXPECT_FALSE(reply.ok);
        // The refusal text is compared whole, including the decoder's wording and the Chinese
        // limit message.
        EXPECT_EQ(reply.value, text);
    }
}

TEST(SeedKey, TheSameSeedGivesTheSameFileAndAnotherSeedAnother) {
    const auto dir = fresh_dir("seeded");
    // a and b share seed 7 and c uses 8; everything else in the three requests is the same.
    for (const auto& [name, seed] : {std::pair{"a.otio", 7U}, {"b.otio", 7U}, {"c.otio", 8U}}) {
        const Reply reply = generate_danmaku({{"config", request(dir / name, 40, seed)}});
        ASSERT_TRUE(reply.ok) << reply.value;
    }
    EXPECT_EQ(read_text(dir / "a.otio"), read_text(dir / "b.otio"));
    // A different seed must change the bytes; only one of the three is allowed to differ.
    EXPECT_NE(read_text(dir / "a.otio"), read_text(dir / "c.otio"));

    // Only whole numbers a page's number holds exactly; nothing is written otherwise.
    const std::pair<json, std::string> refused[] = {
        {-1, "integer `-1`"},
        {9007199254740992ULL, "integer `9007199254740992`"},
        {1.5, "floating point `1.5`"},
        {"7", "string \"7\""},
    };
    for (const auto& [seed, shown] : refused) {
        // Seed 0 in the base is replaced by each refused seed in turn.
        json config = request(dir / "never.otio", 5, 0);
        config["seed"] = seed;
        const Reply reply = generate_danmaku({{"config", config}});
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.value,
                  "Invalid configuration: seed must be a whole number from 0 to 9007199254740991, got " + shown);
    }
    // No refused seed writes the file at all.
    EXPECT_FALSE(std::filesystem::exists(dir / "never.otio"));
    json largest = request(dir / "largest.otio", 5, 0);
    // The top of the range is accepted, so the bound is inclusive.
    largest["seed"] = 9007199254740991ULL;
    EXPECT_TRUE(generate_danmaku({{"config", largest}}).ok);
    std::filesystem::remove_all(dir);
}

// Typed texts may hold characters a file format cannot carry: the reply
// counts those its file left out, and the summary line says so.
TEST(GenerateCommand, CountsTheCharactersTheFileLeftOut) {
    const auto dir = fresh_dir("unrepresentable");
    struct Case {
        const char* format;
        std::uint64_t left_out;
    };
    // Five titles of "ok", U+FFFF and U+0001: XML leaves out both, the
    // timeline's title the noncharacter, the subtitles neither.
    const Case cases[] = {{"fcpxml", 10}, {"mlt", 10}, {"otio", 5}, {"ass", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Each format writes to its own extension so the cases do not overwrite one another.
        json config = request(dir / (std::string("out.") + c.format), 5, 1);
        config["level1_texts"] = json::array();
        config["level2_texts"] = json::array();
        config["level3_texts"] = {"ok\xEF\xBF\xBF\x01"};
        config["output_format"] = c.format;
        // generate_timeline returns the reply plus its counts and an optional summary line; the
        // empty settings run without progress reporting.
        const GenerateReply done = generate_timeline({{"config", config}}, {});
        ASSERT_TRUE(done.reply.ok) << done.reply.value;
        // Five titles, each dropping two characters, give 10; dropping one each gives 5.
        EXPECT_EQ(done.counts["unrepresentable"], c.left_out);
        if (c.left_out > 0) {
            EXPECT_EQ(done.summary, "unrepresentable characters " + std::to_string(c.left_out));
            EXPECT_EQ(done.reply.detail.value("unrepresentable", std::uint64_t{0}), c.left_out);
        } else {
            EXPECT_FALSE(done.summary.has_value());
            EXPECT_FALSE(done.reply.detail.contains("unrepresentable"));
        }
    }
    std::filesystem::remove_all(dir);
}

// Runes are in no installed font: generate and preview name them and the
// comment that holds them; with CJK and Latin only, neither says anything.
TEST(GenerateCommand, NamesTheCharactersNoInstalledFontHas) {
    const auto dir = fresh_dir("missing-glyphs");
    struct Case {
        const char* text;
        json missing;
    };
    const Case cases[] = {
        {"ᚠᚢᚦᚨ 好", {{"count", 4}, {"characters", {"ᚠ", "ᚢ", "ᚦ", "ᚨ"}}, {"comments", {"ᚠᚢᚦᚨ 好"}}}},
        {"hello 弹幕", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        json config = request(dir / "out.otio", 5, 1);
        config["level1_texts"] = json::array();
        config["level2_texts"] = json::array();
        config["level3_texts"] = {c.text};
        const Reply written = generate_danmaku({{"config", config}});
        ASSERT_TRUE(written.ok) << written.value;
        EXPECT_EQ(written.detail.value("missing_glyphs", json()), c.missing);
        config["output_path"] = "";
        const Reply previewed = preview_danmaku({{"config", config}});
        ASSERT_TRUE(previewed.ok) << previewed.value;
        const json scene = answer(previewed);
        EXPECT_EQ(ribbonfall::testing::shape_fault(scene, scene_schema()), "");
        // The preview must report the same missing glyphs as the written file.
        EXPECT_EQ(scene.value("missing_glyphs", json()), c.missing);
    }
    std::filesystem::remove_all(dir);
}

// Reported at every step (no interval here): the share grows to 1; stopped
// half-way, the run answers "已取消", the old target keeps its bytes and no
// temporary file is left beside it.
TEST(LongRun, ReportsProgressAndAStopLeavesTheOldTargetAlone) {
    const auto dir = fresh_dir("stopped-run");
    const auto target = dir / "kept.otio";

    std::vector<double> seen;
    std::atomic<bool> never(false);
    // The stop flag is never set, and a zero interval makes each step call the callback.
    ribbonfall::danmaku::RunControl reporting([&](double f) { seen.push_back(f); }, &never,
                                              std::chrono::milliseconds(0));
    GenerateSettings settings;
    settings.control = &reporting;
    const GenerateReply done = generate_timeline({{"config", request(target, 300, 3)}}, settings);
    ASSERT_TRUE(done.reply.ok) << done.reply.value;
    // With 300 titles the run must report more than 100 times.
    ASSERT_GT(seen.size(), 100U);
    EXPECT_EQ(seen.front(), 0.0);
    EXPECT_EQ(seen.back(), 1.0);
    // Shares may repeat but never go back.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // The random layout gives each of the 300 titles its own track and places them all without
    // delay.
    EXPECT_EQ(done.counts, json({{"tracks", 300},
                                 {"placed", 300},
                                 {"dropped", 0},
                                 {"delayed", 0},
                                 {"lanes", false},
                                 {"unrepresentable", 0}}));

    // The bytes of the completed run, which each stopped run must leave unchanged.
    const std::string old = read_text(target);
    // 0.0 stops at the first report; 0.5 stops half-way. Seed 4 differs from 3, so a finished run
    // would change the file.
    for (const double stop_at : {0.0, 0.5}) {
        std::atomic<bool> stop(false);
        double last = 0;
        ribbonfall::danmaku::RunControl stopping(
            [&](double f) {
                last = f;
                // The flag is set inside the progress callback, so the run sees it while it is
                // still writing.
                if (f >= stop_at) stop = true;
            },
            &stop, std::chrono::milliseconds(0));
        settings.control = &stopping;
        const GenerateReply stopped = generate_timeline({{"config", request(target, 300, 4)}}, settings);
        EXPECT_FALSE(stopped.reply.ok);
        EXPECT_EQ(stopped.reply.value, "已取消");
        EXPECT_LT(last, 1.0);
        EXPECT_EQ(read_text(target), old);
        // Only the old target is left: a stopped run leaves no partial or temporary file beside
        // it.
        EXPECT_EQ(names(dir), std::vector<std::string>{"kept.otio"});
    }
    std::filesystem::remove_all(dir);
}

TEST(InspectCommand, CountsWhatAFileHoldsAndWhatTheFiltersLeaveOut) {
    const auto dir = fresh_dir("inspect");
    const auto comments = dir / "comments.csv";
    // Four rows, with the blank third text skipped; without a block list "spam here" is kept.
    std::ofstream(comments) << "time,mode,text\n1,scroll,first\n2,top,second\n3,,\"  \"\n4,,spam here\n";

    const Reply plain = inspect_comments({{"import", {{"path", comments.string()}}}});
    ASSERT_TRUE(plain.ok) << plain.value;
    // A CSV file is reported as format "table".
    EXPECT_EQ(
        plain.value,
        json({{"format", "table"},
              {"counts", {{"read", 4}, {"kept", 3}, {"skipped", {{"empty_text", 1}}}, {"filtered", json::object()}}}}));

    const Reply filtered = inspect_comments({{"import", {{"path", comments.string()}, {"block", {"spam"}}}}});
    ASSERT_TRUE(filtered.ok) << filtered.value;
    EXPECT_EQ(filtered.value["counts"]["kept"], 2);
    EXPECT_EQ(filtered.value["counts"]["filtered"], json({{"blocked", 1}}));

    const std::pair<json, std::string> refused[] = {
        {json::object(),
         "invalid args `import` for command `inspect_comments`: command inspect_comments missing "
         "required key import"},
        {{{"import", {{"path", comments.string()}, {"offset", "soon"}}}},
         "Invalid configuration: import.offset must be a finite number of seconds, got string \"soon\""},
        {{{"import", {{"path", (dir / "missing.xml").string()}}}},
         "Invalid configuration: cannot read " + (dir / "missing.xml").string() + ": No such file or directory"},
    };
    for (const auto& [args, text] : refused) {
        const Reply reply = inspect_comments(args);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.value, text);
    }
    std::filesystem::remove_all(dir);
}
