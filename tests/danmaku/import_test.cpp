// Comment files through a whole request: the request's "import" object, the
// file read and filtered, the titles placed and the timeline written; what a
// user sees is read back from the written file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "danmaku/decode.hpp"
#include "danmaku/generator.hpp"
#include "lanes_checks.hpp"
#include "support/protobuf_bytes.hpp"
#include "timeline_reading.hpp"

namespace ribbonfall::danmaku {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::FixedMetrics;
using testing::Frame;
using testing::Placed;
using testing::ReadClip;
using testing::ReadTimeline;

// Reads the whole file as bytes into a string.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// How a title moves: scrolling left or right, or fixed at the top or bottom rows.
enum class Motion { Leftward, Rightward, Top, Bottom };

// A title as the file must show it.
struct Title {
    std::string text;
    std::int64_t start;
    std::uint32_t font_size;
    std::string colour;
    Motion motion;
};

// What a request gave: its answer and the file it wrote.
struct Written {
    Generated generated;
    ReadTimeline file;
};

// Gives each test its own directory, named after the test and emptied before and after, so no file
// from another test or earlier run is seen.
class ImportRequest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(::testing::TempDir()) / (std::string("import-") + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes in binary so test content such as invalid UTF-8 or protobuf bytes reaches the reader
    // unchanged.
    fs::path write(const std::string& name, const std::string& content) const {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // The object form with an import and nothing else it needs.
    json request(const fs::path& comments, json import = json::object()) const {
        import["path"] = comments.string();
        // Output goes to `out.otio` in the test directory at 25 fps; `import["path"]` is always
        // set to `comments`, replacing any path the caller put in `import`.
        return {{"output_path", (dir_ / "out.otio").string()},
                {"outside_stroke_enabled", true},
                {"frame_rate", 25},
                {"import", import}};
    }

    // The error a request is refused with, as the command layer shows it; empty when it is not.
    std::string refusal(const json& value) const {
        // JSON-kind errors are returned as their bare message (for example "missing field ..."),
        // and every other decoding error is wrapped as an invalid configuration. Generation errors
        // come through `display()`, and an empty string means the request succeeded.
        auto config = decode_request(value);
        if (!config) {
            return config.error().kind() == ribbonfall::Error::Kind::Json
                       ? config.error().message()
                       : Error::invalid_config(config.error().message()).display();
        }
        FixedMetrics metrics;
        Random random(3);
        auto outcome = generate_otio_file(config.value(), random, &metrics);
        return outcome ? std::string() : outcome.error().display();
    }

    // Expects decoding and generation to succeed and reads the written timeline back; on failure
    // it returns an empty `Written`, so the caller's checks fail on empty data instead of reading
    // a file that was not written.
    Written run(const json& value) const {
        auto config = decode_request(value);
        EXPECT_TRUE(config) << config.error().message();
        if (!config) return {};
        FixedMetrics metrics;
        // The same seed as `refusal`, so both helpers produce the same layout for the same
        // request.
        Random random(3);
        auto outcome = generate_otio_file(config.value(), random, &metrics);
        EXPECT_TRUE(outcome) << outcome.error().display();
        if (!outcome) return {};
        return {outcome.value(), testing::read_timeline(read_text(config.value().output_path))};
    }

    fs::path dir_;
};

// Returns the first clip with exactly this text, or null when none has it.
const ReadClip* clip_named(const ReadTimeline& file, const std::string& text) {
    for (const ReadClip& clip : file.clips) {
        if (clip.text == text) return &clip;
    }
    return nullptr;
}

// Each expected title is in the file once, where and as it should be, and
// nothing else is; the lanes layout's rules hold.
void expect_titles(const ReadTimeline& file, const std::vector<Title>& expected, const Frame& frame) {
    // The clip count matches, and every expected text is found below, so each title appears once
    // and no other title is there (expected texts are distinct).
    EXPECT_EQ(file.clips.size(), expected.size());
    const std::vector<Placed> placed = testing::placed_titles(file, frame);
    for (const Title& title : expected) {
        SCOPED_TRACE(title.text);
        const auto at =
            std::find_if(placed.begin(), placed.end(), [&](const Placed& p) { return p.clip.text == title.text; });
        ASSERT_NE(at, placed.end());
        const ReadClip& clip = at->clip;
        EXPECT_EQ(clip.start, title.start);
        EXPECT_EQ(clip.font_size, title.font_size);
        EXPECT_EQ(clip.colour, title.colour);
        // Where the title sits on its first frame; fixed titles use it to check which half of the
        // frame they are in.
        const testing::Rect first = testing::at_frame(*at, clip.start, frame);
        switch (title.motion) {
        case Motion::Leftward:
        case Motion::Rightward:
            ASSERT_EQ(clip.pan.size(), 2u);
            // A scrolling title has two pan keys, and the pan rises from the first to the last key
            // only when it moves rightward.
            EXPECT_EQ(clip.pan.begin()->second < clip.pan.rbegin()->second, title.motion == Motion::Rightward);
            break;
        case Motion::Top:
        case Motion::Bottom:
            ASSERT_EQ(clip.pan.size(), 1u);
            // A fixed title has one pan key of zero, so it does not move sideways.
            EXPECT_EQ(clip.pan.at(0), 0.0);
            EXPECT_EQ(clip.duration, 100);  // fixed_seconds 4 at 25 fps
            // Top titles fill rows from the frame's top down, bottom ones from its bottom up.
            if (title.motion == Motion::Top) {
                EXPECT_LE(first.b, frame.height / 2);
            } else {
                EXPECT_GE(first.t, frame.height / 2);
            }
            break;
        }
    }
    // The lanes rules checked for every file: scrolling titles start and end fully outside the
    // frame, and no two titles touch at any frame.
    testing::expect_titles_enter_and_leave_outside(placed, frame);
    EXPECT_EQ(testing::touching_pairs(placed, frame), 0);
}

// The frame the lanes checks assume, with speed set to 1920/5 = 384.
Frame default_frame() {
    Frame frame;
    frame.speed = 1920.0 / 5;
    return frame;
}

// Each format through the whole path, read by its content and by its name:
// start frames (the first frame at or after the comment's time), colours,
// sizes (65 points times the comment's relative size), fixed and reverse
// titles, and every comment left out counted under its reason.
TEST_F(ImportRequest, EachFormatBecomesTitlesAtTheCommentsTimes) {
    // One comment format: its name in the request, a file name, the file's bytes, the titles
    // expected and the summary expected.
    struct FormatCase {
        std::string format;
        std::string file_name;
        std::string content;
        std::vector<Title> titles;
        std::string summary;
    };
    // At 25 fps, the times 0.28, 2.01, 3.5 and 4.2 s give frames 7, 51 (50.25 rounded up), 88
    // (87.5 rounded up) and 105. Sizes are 65 times the relative size: 36 of 25 gives 94 and 18 of
    // 25 gives 47.
    const FormatCase cases[] = {
        {"bilibili",
         "video.xml",
         R"(<?xml version="1.0" encoding="UTF-8"?>
<i>
  <chatserver>chat.bilibili.com</chatserver>
  <d p="0.28,1,25,16777215,1717200000,0,5e1a2b3c,1,10">scroll</d>
  <d p="2.01,5,36,16711680,1717200001,0,5e1a2b3c,2,10">top</d>
  <d p="3.5,4,18,65280,1717200002,0,5e1a2b3c,3,10">bottom</d>
  <d p="4.2,6,25,255,1717200003,0,5e1a2b3c,4,10">reverse</d>
  <d p="5,7,25,16777215,1717200004,0,5e1a2b3c,5,10">[0,0,"1-1",4,"positioned"]</d>
  <d p="6,8,25,16777215,1717200005,0,5e1a2b3c,6,10">code</d>
  <d p="6.5,1,25,16777215,1717200006,0,5e1a2b3c,7,10">   </d>
  <gift ts="7" giftname="flower" giftcount="1" uid="1" user="fan"/>
  <d p="soon,1,25,16777215,1717200007,0,5e1a2b3c,8,10">bad time</d>
  <d p="8,1,0,16777215,1717200008,0,5e1a2b3c,9,10">no size</d>
  <d p="8.5,1,25,16777215,1717200009,0,5e1a2b3c,10,10">bell&#7;</d>
)"
         "  <d p=\"9,1,25,16777215,1717200010,0,5e1a2b3c,11,10\">bad \xff byte</d>\n"
         "</i>\n",
         {{"scroll", 7, 65, "#ffffff", Motion::Leftward},
          {"top", 51, 94, "#ff0000", Motion::Top},
          {"bottom", 88, 47, "#00ff00", Motion::Bottom},
          {"reverse", 105, 65, "#0000ff", Motion::Rightward}},
         "read 12, kept 4; skipped: scripted 2, bad attributes 1, bad time 1, control characters 1, empty text 1, "
         "gift or super chat 1, invalid UTF-8 1; layout: placed 4, dropped 0, delayed 0; 4 tracks"},
        {"niconico",
         "video.nico.xml",
         R"(<?xml version="1.0" encoding="UTF-8"?>
<packet>
  <thread resultcode="0" thread="1" last_res="8"/>
  <chat thread="1" no="1" vpos="28" mail="184">naka</chat>
  <chat thread="1" no="2" vpos="201" mail="ue red big">ue</chat>
  <chat thread="1" no="3" vpos="350" mail="shita small #00ff80">shita</chat>
  <chat thread="1" no="4" vpos="420" mail="cyan medium">cyan</chat>
  <chat thread="1" no="5" vpos="500" deleted="1">gone</chat>
  <chat thread="1" no="6" vpos="550">/nicoad {"totalAdPoint":100}</chat>
  <chat thread="1" no="7" vpos="600"> </chat>
  <chat thread="1" no="8" vpos="later">bad</chat>
</packet>
)",
         {{"naka", 7, 65, "#ffffff", Motion::Leftward},
          {"ue", 51, 94, "#ff0000", Motion::Top},
          {"shita", 88, 42, "#00ff80", Motion::Bottom},
          {"cyan", 105, 65, "#00ffff", Motion::Leftward}},
         "read 8, kept 4; skipped: bad time 1, deleted 1, empty text 1, scripted 1; "
         "layout: placed 4, dropped 0, delayed 0; 4 tracks"},
        {"table",
         "comments.csv",
         "time,mode,colour,size,text\n"
         "0:00.28,scroll,#FFFFFF,,left\n"
         "0:02.01,top,#ff4040,big,high\n"
         "3.5,bottom,ff8000,small,low\n"
         "4.2,reverse,16777215,50,back\n"
         "5,,,,\"   \"\n"
         "-1,,,,negative\n"
         "6,,,,bell\x07here\n"
         "7,,,,bad \xff byte\n",
         {{"left", 7, 65, "#ffffff", Motion::Leftward},
          {"high", 51, 94, "#ff4040", Motion::Top},
          {"low", 88, 42, "#ff8000", Motion::Bottom},
          {"back", 105, 130, "#ffffff", Motion::Rightward}},
         "read 8, kept 4; skipped: bad time 1, control characters 1, empty text 1, invalid UTF-8 1; "
         "layout: placed 4, dropped 0, delayed 0; 4 tracks"},
    };
    // Each file is read twice, once with its format named and once detected from content and name,
    // and both must give the same result.
    for (const FormatCase& c : cases) {
        for (const bool named : {false, true}) {
            SCOPED_TRACE(c.format + (named ? " named" : " detected"));
            json import = json::object();
            // Only the named run sets `format`; the other leaves detection to the reader.
            if (named) import["format"] = c.format;
            const Written written = run(request(write(c.file_name, c.content), import));
            EXPECT_EQ(written.generated.message(), "Successfully generated 4 danmaku items");
            EXPECT_EQ(written.generated.summary(), c.summary);
            // The table case maps "big" to 94, "small" to 42 and a size of 50 to 130, twice the
            // middle size; hex with or without '#' and the decimal 16777215 all give a colour.
            expect_titles(written.file, c.titles, default_frame());
        }
    }
}

// Filters given in the request, alone and together, on one table.
TEST_F(ImportRequest, FiltersLeaveOutAndMoveCommentsAndCountThem) {
    // Nine comments at 10 fps. "hello" appears twice, 0.7 s apart, "Hello" differs only in case,
    // and x1 to x3 fall in the same second.
    const fs::path comments = write("filters.csv",
                                    "time,text\n"
                                    "0.5,hello\n"
                                    "1.0,SPAM offer\n"
                                    "1.2,hello\n"
                                    "2.0,Hello\n"
                                    "3.5,广告 here\n"
                                    "4.0,x1\n"
                                    "4.1,x2\n"
                                    "4.2,x3\n"
                                    "9.0,late\n");
    // Comment lines starting with '#' and blank lines are skipped; "广告" is a plain word and
    // `/^x[12]$/` a pattern, so the file blocks "广告 here", x1 and x2.
    const fs::path block_file = write("blocked.txt", "# one entry a line\n广告\n\n/^x[12]$/\n");
    struct Kept {
        std::string text;
        std::int64_t start;  // at 10 fps
    };
    struct FilterCase {
        const char* name;
        json import;
        std::vector<Kept> kept;
        std::string filtered;  // the summary's filtered part
    };
    // Worked traces: offset -1 moves 0.5 s to -0.5, which is left out, and SPAM lands on frame 0.
    // Range [1, 4.1] shifts times so that 1 s is frame 0, leaves out 0.5, 4.2 and 9.0, and keeps
    // x2 at the out point. The word "spam" blocks "SPAM offer" regardless of case, while the
    // pattern blocks both "hello" but not "Hello".
    const FilterCase cases[] = {
        {"none",
         json::object(),
         {{"hello", 5},
          {"SPAM offer", 10},
          {"hello", 12},
          {"Hello", 20},
          {"广告 here", 35},
          {"x1", 40},
          {"x2", 41},
          {"x3", 42},
          {"late", 90}},
         ""},
        {"offset",
         {{"offset", -1}},
         {{"SPAM offer", 0},
          {"hello", 2},
          {"Hello", 10},
          {"广告 here", 25},
          {"x1", 30},
          {"x2", 31},
          {"x3", 32},
          {"late", 80}},
         "before 0 after offset 1"},
        {"range",
         {{"range", {1, 4.1}}},
         {{"SPAM offer", 0}, {"hello", 2}, {"Hello", 10}, {"广告 here", 25}, {"x1", 30}, {"x2", 31}},
         "outside range 3"},
        {"block words and patterns",
         {{"block", {"spam", "/^hel+o$/"}}},
         {{"Hello", 20}, {"广告 here", 35}, {"x1", 40}, {"x2", 41}, {"x3", 42}, {"late", 90}},
         "blocked 3"},
        {"block file",
         {{"block_file", block_file.string()}},
         {{"hello", 5}, {"SPAM offer", 10}, {"hello", 12}, {"Hello", 20}, {"x3", 42}, {"late", 90}},
         "blocked 3"},
        {"merge with count",
         {{"merge_seconds", 1}, {"merge_count_suffix", true}},
         {{"hello×2", 5},
          {"SPAM offer", 10},
          {"Hello", 20},
          {"广告 here", 35},
          {"x1", 40},
          {"x2", 41},
          {"x3", 42},
          {"late", 90}},
         "merged 1"},
        {"merge",
         {{"merge_seconds", 1}},
         {{"hello", 5},
          {"SPAM offer", 10},
          {"Hello", 20},
          {"广告 here", 35},
          {"x1", 40},
          {"x2", 41},
          {"x3", 42},
          {"late", 90}},
         "merged 1"},
        {"max per second",
         {{"max_per_second", 2}},
         {{"hello", 5},
          {"SPAM offer", 10},
          {"hello", 12},
          {"Hello", 20},
          {"广告 here", 35},
          {"x1", 40},
          {"x2", 41},
          {"late", 90}},
         "over max per second 1"},
        {"all together",
         {{"offset", 1}, {"range", {2, 6}}, {"block", {"x2"}}, {"max_per_second", 1}},
         {{"SPAM offer", 0}, {"Hello", 10}, {"广告 here", 25}, {"x1", 30}},
         "outside range 2, over max per second 2, blocked 1"},
    };
    // Each filter set runs on the same table; only the kept texts with their start frames and the
    // summary are compared.
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        json value = request(comments, c.import);
        // 10 fps makes a start frame ten times the comment's time, for example 3.5 s gives frame
        // 35.
        value["frame_rate"] = 10;
        // Per-comment tracks make the track count equal to the kept count, as the expected summary
        // assumes.
        value["layout"]["tracks"] = "per-comment";  // one track per kept comment
        const Written written = run(value);
        // A multiset, because "hello" can be kept twice with different starts.
        std::multiset<std::pair<std::string, std::int64_t>> got, wanted;
        for (const ReadClip& clip : written.file.clips) got.insert({clip.text, clip.start});
        for (const Kept& k : c.kept) wanted.insert({k.text, k.start});
        EXPECT_EQ(got, wanted);
        const std::string n = std::to_string(c.kept.size());
        // The "; filtered: " part appears only when a filter left something out or merged it; with
        // no filters the summary goes straight to the layout part.
        EXPECT_EQ(written.generated.summary(), "read 9, kept " + n + (c.filtered.empty() ? "" : "; filtered: ") +
                                                   c.filtered + "; layout: placed " + n + ", dropped 0, delayed 0; " +
                                                   n + " tracks");
    }
}

// A file that cannot be read gives the reader's message and writes nothing:
// no new file, an old one untouched, no temporary file left.
TEST_F(ImportRequest, UnreadableFilesWriteNothing) {
    // A readable table used when a case breaks only the block file.
    const fs::path good = write("good.csv", "time,text\n1,fine\n");
    const fs::path broken_xml = write("broken.xml",
                                      "<i>\n"
                                      "  <d p=\"1,1,25,16777215\">fine</d>\n"
                                      "  <d p=\"2,1,25,16777215\">never closed\n"
                                      "</i>\n");
    const fs::path bad_colour = write("bad-colour.csv", "time,colour,text\n1,#ffffff,fine\n2,#zzzzzz,bad\n");
    const fs::path bad_block = write("bad-block.txt", "fine\n/(/\n");
    struct Broken {
        const char* name;
        json import;
        std::string error_start;  // the whole error, or its beginning
    };
    const std::string config = "Invalid configuration: ";
    // Some expected errors are only the start of the message, because the rest comes from the
    // parser or the operating system.
    const Broken cases[] = {
        {"malformed XML",
         {{"path", broken_xml.string()}},
         config + broken_xml.string() + ":4: malformed XML: Start-end tags mismatch"},
        {"a bad table value",
         {{"path", bad_colour.string()}},
         config + bad_colour.string() + ":3: bad colour \"#zzzzzz\""},
        {"a missing file",
         {{"path", (dir_ / "absent.xml").string()}},
         config + "cannot read " + (dir_ / "absent.xml").string() + ": No such file or directory"},
        {"the wrong format",
         {{"path", broken_xml.string()}, {"format", "table"}},
         config + broken_xml.string() + ":1: "},
        {"a Bilibili file read as NicoNico",
         {{"path", write("b.xml", "<i><d p=\"1,1,25,1\">x</d></i>").string()}, {"format", "niconico"}},
         config + (dir_ / "b.xml").string() + ": not a NicoNico comment file (root <i>, expected <packet>)"},
        {"a bad block file",
         {{"block_file", bad_block.string()}},
         config + bad_block.string() + ":2: bad block pattern"},
        {"a missing block file",
         {{"block_file", (dir_ / "absent.txt").string()}},
         config + "cannot read " + (dir_ / "absent.txt").string()},
    };
    // An output that already exists, whose content must survive every refused request.
    const fs::path existing = dir_ / "existing.otio";
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten before each case, so each case starts from the same earlier timeline.
        std::ofstream(existing, std::ios::binary) << "an earlier timeline";
        std::set<fs::path> before;
        for (const auto& entry : fs::directory_iterator(dir_)) before.insert(entry.path());
        // Cases without their own path read the good table, so only the block file is at fault.
        const fs::path comments = c.import.contains("path") ? fs::path(c.import["path"].get<std::string>()) : good;
        // Each case is tried against the existing file and against a new name; both must be
        // refused the same way.
        for (const fs::path& target : {existing, dir_ / "new.otio"}) {
            json value = request(comments, c.import);
            value["output_path"] = target.string();
            const std::string error = refusal(value);
            EXPECT_TRUE(error.starts_with(c.error_start)) << error;
        }
        std::set<fs::path> after;
        for (const auto& entry : fs::directory_iterator(dir_)) after.insert(entry.path());
        // The directory listing is the same after as before, so no output or temporary file was
        // left behind.
        EXPECT_EQ(after, before);
        EXPECT_EQ(read_text(existing), "an earlier timeline");
    }
}

// Bad import options are refused before anything is read, naming the option and the value.
TEST_F(ImportRequest, BadOptionsNameTheOptionAndTheValue) {
    const fs::path comments = write("c.csv", "time,text\n1,fine\n");
    const std::string path = comments.string();
    struct Refused {
        json import;
        std::string error;
    };
    const std::string config = "Invalid configuration: import";
    // Each case replaces the whole import object, and the error names the option, the rule and the
    // value given, echoing integers in backticks and strings in quotes. An empty object asks for
    // `path` or `files`, and an unknown key lists every option that is known.
    const Refused cases[] = {
        {5, config + " must be an object, got integer `5`"},
        {json::object(), config + ".path is required: the comment file to read (or import.files: several)"},
        {{{"files", json::array()}}, config + ".files must be a list of file names, got sequence"},
        {{{"files", json::array({path, 3})}}, config + ".files must be a text, got integer `3`"},
        {{{"path", path}, {"min_weight", 11}}, config + ".min_weight must be a whole number from 0 to 10, got 11"},
        {{{"path", path}, {"min_weight", 2.5}}, config + ".min_weight must be a whole number from 0 to 10, got 2.5"},
        {{{"path", 7}}, config + ".path must be a text, got integer `7`"},
        {{{"path", ""}}, config + ".path must be a file name, got an empty text"},
        {{{"path", path}, {"format", "xml"}},
         config +
             ".format must be one of \"bilibili\", \"niconico\", \"table\", \"bilibili-protobuf\", \"bilibili-json\", "
             "\"nicojson\", \"youtube\", \"twitch\", \"dandanplay\", got string \"xml\""},
        {{{"path", path}, {"format", 1}},
         config +
             ".format must be one of \"bilibili\", \"niconico\", \"table\", \"bilibili-protobuf\", \"bilibili-json\", "
             "\"nicojson\", \"youtube\", \"twitch\", \"dandanplay\", got integer `1`"},
        {{{"path", path}, {"offset", "5"}}, config + ".offset must be a finite number of seconds, got string \"5\""},
        {{{"path", path}, {"offset", -20000000}},
         config + ".offset must be a finite number of -10000000 or more, got -20000000"},
        {{{"path", path}, {"range", {5, 2}}}, config + ".range must be [in, out] with out after in, got [5, 2]"},
        {{{"path", path}, {"range", {1.5, 1.5}}},
         config + ".range must be [in, out] with out after in, got [1.5, 1.5]"},
        {{{"path", path}, {"range", {-1, 2}}}, config + ".range must be a finite number of 0 or more, got -1"},
        {{{"path", path}, {"range", {1}}}, config + ".range must be a list of two numbers [in, out], got sequence"},
        {{{"path", path}, {"block", "spam"}},
         config + ".block must be a list of words and /patterns/, got string \"spam\""},
        {{{"path", path}, {"block", {3}}}, config + ".block must be a list of texts, got an entry integer `3`"},
        {{{"path", path}, {"block", {"fine", "/(/"}}}, config + ".block: bad block pattern \"/(/\": missing ): ("},
        {{{"path", path}, {"block_file", ""}}, config + ".block_file must be a file name, got an empty text"},
        {{{"path", path}, {"merge_seconds", -0.5}},
         config + ".merge_seconds must be a finite number of 0 or more, got -0.5"},
        {{{"path", path}, {"merge_count_suffix", "yes"}},
         config + ".merge_count_suffix must be true or false, got string \"yes\""},
        {{{"path", path}, {"max_per_second", 0}},
         config + ".max_per_second must be a whole number of 1 or more, got 0"},
        {{{"path", path}, {"max_per_second", -3}},
         config + ".max_per_second must be a whole number of 1 or more, got -3"},
        {{{"path", path}, {"max_per_second", 2.5}},
         config + ".max_per_second must be a whole number of 1 or more, got 2.5"},
        {{{"path", path}, {"speed", 1}},
         config + " has no option \"speed\" (known: path, files, format, offset, range, block, block_file, "
                  "merge_seconds, merge_count_suffix, max_per_second, min_weight)"},
    };
    // The comment file exists and is readable, so each refusal comes from the option alone.
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.import.dump());
        json value = request(comments);
        value["import"] = c.import;
        EXPECT_EQ(refusal(value), c.error);
    }
    // No case wrote the output, so options are checked before anything is generated.
    EXPECT_FALSE(fs::exists(dir_ / "out.otio"));
}

// The text a rich-text reader shows for a Title HTML: the document parsed as
// markup, the characters of its span (elements inside it count, as markup).
std::string shown_text(const std::string& html) {
    // `parse_doctype` lets the HTML's doctype through instead of failing; a document that does not
    // parse shows the parser's reason in the result.
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_string(html.c_str(), pugi::parse_default | pugi::parse_doctype);
    if (!parsed) return std::string("(not markup: ") + parsed.description() + ")";
    // The title's text is in the span under html, body and p; if there is no such span the loop
    // below finds no children and the result is empty.
    const pugi::xml_node span = document.select_node("/html/body/p/span").node();
    std::string text;
    for (pugi::xml_node node = span.first_child(); node; node = node.next_sibling()) {
        // Text nodes are added as written, and any element inside the span becomes "<element
        // name>", so markup that reached the HTML as markup cannot match the literal text.
        text += node.type() == pugi::node_pcdata ? node.value() : std::string("<element ") + node.name() + ">";
    }
    return text;
}

// Imported comments are outside input: each title shows its text literally,
// as the video and the preview draw it, whatever markup it holds.
TEST_F(ImportRequest, ImportedTextsShowLiterallyInTheTitleHtml) {
    // Each text looks like markup or an entity: stray angle brackets, an image tag, a bare
    // ampersand, an escaped entity and a styled span. Each must come back character for character.
    const std::vector<std::string> texts = {
        "1<2 and 3>2",
        "\u2039(\uffe3\ufe36\uffe3)> 233",
        "<img src=file:///etc/passwd>",
        "a & b",
        "&lt;already&gt;",
        "<span style=\" font-size:400pt; color:#ff0000;\">HUGE</span>",
    };
    // One row per text at i seconds, with each text in double quotes.
    std::string table = "time,text\n";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::string quoted = texts[i];
        // Doubles each double quote for the CSV reader, stepping two places past the inserted
        // pair; for example `a"b` becomes `a""b`.
        for (std::size_t at = 0; (at = quoted.find('"', at)) != std::string::npos; at += 2) quoted.insert(at, 1, '"');
        table += std::to_string(i) + ",\"" + quoted + "\"\n";
    }
    // The default request, so the timeline lands in `out.otio`.
    run(request(write("c.csv", table)));
    // Read as raw JSON, because the reader helpers would not show whether the HTML parses.
    const json file = json::parse(read_text(dir_ / "out.otio"));
    std::vector<std::string> shown;
    for (const auto& track : file.at("tracks").at("children")) {
        for (const auto& clip : track.at("children")) {
            // Track children that are not clips, such as gaps, are skipped.
            if (clip.at("OTIO_SCHEMA") != "Clip.1") continue;
            // The title's rich text sits in the second parameter of the first Resolve entry of the
            // clip's media reference.
            shown.push_back(shown_text(clip.at("media_reference")
                                           .at("parameters")
                                           .at("Resolve_OTIO")
                                           .at(0)
                                           .at("Parameters")
                                           .at(1)
                                           .at("Title HTML")
                                           .get<std::string>()));
        }
    }
    std::vector<std::string> expected = texts;
    // Both lists are sorted, because clips come out in track order and not in file order.
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
}

// With an import the level fields are not needed and not read; the output,
// the outline and the frame rate still are, and a given duration is checked.
TEST_F(ImportRequest, TheFieldsThatDrawCommentsAreNotNeeded) {
    // A one-comment table; the request carries no level fields at all.
    const fs::path comments = write("c.csv", "time,text\n1,fine\n");
    json ignored = request(comments);
    // Invalid values in the fields that draw comments are not read when there is an import, so the
    // request still succeeds.
    ignored["level1_texts"] = 5;
    ignored["total_danmaku"] = -1;
    ignored["colorful_ratio"] = "all";
    EXPECT_EQ(refusal(ignored), "");
    EXPECT_EQ(refusal(request(comments)), "");

    // These three are still required, and their absence is a JSON-kind error shown bare.
    for (const char* field : {"output_path", "outside_stroke_enabled", "frame_rate"}) {
        json missing = request(comments);
        missing.erase(field);
        EXPECT_EQ(refusal(missing), "missing field `" + std::string(field) + "`");
    }
    json zero = request(comments);
    zero["duration_seconds"] = 0;
    // A given duration is validated the same way as for drawn comments.
    EXPECT_EQ(refusal(zero), "Invalid configuration: duration_seconds must be a finite number greater than 0, got 0.0");
    json wrong = request(comments);
    wrong["duration_seconds"] = "long";
    // The wrong type fails while decoding the JSON, with the decoder's own message.
    EXPECT_EQ(refusal(wrong), "invalid type: string \"long\", expected f64");
}

// Imported comments go into lanes on packed tracks unless the request asks otherwise.
TEST_F(ImportRequest, TheLayoutDefaultsToPackedLanesForAnImport) {
    const fs::path comments = write("c.csv", "time,text\n1,fine\n");
    struct ModeCase {
        // Null means the request has no layout object at all, which differs from an empty object.
        json layout;  // null: none
        bool import;
        LayoutMode mode;
        TrackPacking tracks;
    };
    // With an import, both a missing and an empty layout mean lanes on packed tracks. Without one,
    // the defaults are random placement on per-comment tracks, and each field given overrides its
    // default alone.
    const ModeCase cases[] = {
        {nullptr, true, LayoutMode::Lanes, TrackPacking::Packed},
        {json::object(), true, LayoutMode::Lanes, TrackPacking::Packed},
        {{{"tracks", "per-comment"}}, true, LayoutMode::Lanes, TrackPacking::PerComment},
        {{{"mode", "random"}}, true, LayoutMode::Random, TrackPacking::Packed},
        {nullptr, false, LayoutMode::Random, TrackPacking::PerComment},
        {{{"tracks", "packed"}}, false, LayoutMode::Random, TrackPacking::Packed},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.layout.dump() + (c.import ? " with an import" : " drawn"));
        json value = request(comments);
        // A drawn request needs every level field, so they are added once the import is removed.
        if (!c.import) {
            value.erase("import");
            value.update({{"total_danmaku", 1},
                          {"colorful_ratio", 0},
                          {"duration_seconds", 8},
                          {"level1_texts", {"a"}},
                          {"level2_texts", json::array()},
                          {"level3_texts", json::array()}});
        }
        if (!c.layout.is_null()) value["layout"] = c.layout;
        auto config = decode_request(value);
        ASSERT_TRUE(config) << config.error().message();
        EXPECT_EQ(config.value().layout.mode, c.mode);
        EXPECT_EQ(config.value().layout.tracks, c.tracks);
        // The decoded config keeps the import only when the request had one.
        EXPECT_EQ(config.value().import.has_value(), c.import);
    }
}

// Without a duration the timeline runs to its last title; with one, titles
// that cannot end by then are dropped and counted, in every layout.
TEST_F(ImportRequest, ADurationDropsTitlesThatCannotEndInTime) {
    // Two early titles, one scroll at 7 s that cannot finish within 8 s, and one title at 100 s.
    const fs::path comments = write("c.csv",
                                    "time,mode,text\n"
                                    "1,scroll,early\n"
                                    "2,top,fixed\n"
                                    "7,scroll,late\n"
                                    "100,bottom,much later\n");
    const Written open = run(request(comments));
    EXPECT_EQ(open.file.clips.size(), 4u);
    const ReadClip* last = clip_named(open.file, "much later");
    ASSERT_NE(last, nullptr);
    // 100 s at 25 fps is frame 2500.
    EXPECT_EQ(last->start, 2500);
    std::int64_t end = 0;
    for (const ReadClip& clip : open.file.clips) end = std::max(end, clip.start + clip.duration);
    // The timeline runs to the end of the last title: the fixed title at frame 2500 lasts 4 s, 100
    // frames, ending at 2600.
    EXPECT_EQ(end, 2600);

    // Both lanes overflow policies and the random layout must drop the same titles.
    for (const char* layout : {R"({"overflow": "drop"})", R"({"overflow": "delay"})", R"({"mode": "random"})"}) {
        SCOPED_TRACE(layout);
        json value = request(comments);
        // 8 s at 25 fps limits every title to end at frame 200 or earlier.
        value["duration_seconds"] = 8;
        value["layout"] = json::parse(layout);
        const Written written = run(value);
        std::set<std::string> texts;
        for (const ReadClip& clip : written.file.clips) {
            texts.insert(clip.text);
            EXPECT_LE(clip.start + clip.duration, 200) << clip.text;
        }
        EXPECT_EQ(texts, (std::set<std::string>{"early", "fixed"}));
        // "late" and "much later" are dropped and counted as such, not as delayed, even under the
        // delay policy.
        EXPECT_EQ(written.generated.counts.dropped, 2u);
        EXPECT_EQ(written.generated.summary(), "read 4, kept 4; layout: placed 2, dropped 2, delayed 0; 2 tracks");
    }
}

// The random layout keeps its motion (entry and exit, heights, travel times)
// but at the comments' own times, colours and sizes.
TEST_F(ImportRequest, TheRandomLayoutKeepsItsMotionAtTheCommentsTimes) {
    // Four comments, one per motion, each with its own colour and size.
    const fs::path comments = write("c.csv",
                                    "time,mode,colour,size,text\n"
                                    "0.28,scroll,#102030,,left\n"
                                    "1,reverse,#405060,big,right\n"
                                    "2.01,top,#708090,small,up\n"
                                    "3,bottom,#a0b0c0,,down\n");
    json value = request(comments);
    value["layout"] = {{"mode", "random"}};
    const Written written = run(value);
    ASSERT_EQ(written.file.clips.size(), 4u);
    struct Expected {
        std::string text;
        std::int64_t start;
        std::uint32_t size;
        std::string colour;
        std::vector<double> pan;  // entry (and exit)
        std::optional<double> tilt;
    };
    // "right" at 1 s starts at frame 25 and mirrors the leftward pan, and "big" gives 94. "up" and
    // "down" sit at fixed tilts of 0.4 and -0.4, and "small" gives 42.
    const Expected expected[] = {
        {"left", 7, 65, "#102030", {random_pan_entry, random_pan_exit}, {}},
        {"right", 25, 94, "#405060", {-random_pan_entry, -random_pan_exit}, {}},
        {"up", 51, 42, "#708090", {0.0}, 0.4},
        {"down", 75, 65, "#a0b0c0", {0.0}, -0.4},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.text);
        const ReadClip* clip = clip_named(written.file, e.text);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->start, e.start);
        EXPECT_EQ(clip->font_size, e.size);
        EXPECT_EQ(clip->colour, e.colour);
        std::vector<double> pan;
        // Pan keys in frame order, as the clip's map keeps them.
        for (const auto& [frame, key] : clip->pan) pan.push_back(key);
        ASSERT_EQ(pan.size(), e.pan.size());
        for (std::size_t i = 0; i < pan.size(); ++i) EXPECT_NEAR(pan[i], e.pan[i], 1e-12);
        if (e.tilt) {
            EXPECT_NEAR(clip->tilt.at(0), *e.tilt, 1e-12);
            // Fixed titles last the fixed 4 s, 100 frames at 25 fps.
            EXPECT_EQ(clip->duration, 100);
        } else {
            // 1.5 to 3 seconds, in whole frames, at a height of the random band.
            EXPECT_GE(clip->duration, 37);
            EXPECT_LE(clip->duration, 75);
            EXPECT_LE(std::abs(clip->tilt.at(0)), 0.4);
        }
    }
}

// The lanes layout's rules hold for a dense real-looking file when comments
// with no room are dropped and when they wait: no two titles touch, every
// scrolling title enters and leaves fully outside the frame.
TEST_F(ImportRequest, LanesKeepTheirRulesForADenseFile) {
    // Short and long texts in several scripts, one long enough to take a good part of the frame's
    // width.
    const char* texts[] = {
        "草",    "哈哈哈", "前方高能！", "nice",
        "23333", "awsl",   "这也行？",   "a rather long comment in Latin letters that takes a good part of the frame"};
    // Mode 1 fills half the entries, so half the comments scroll leftward; 4, 5 and 6 add bottom,
    // top and reverse titles.
    const int modes[] = {1, 1, 1, 4, 5, 6};
    const int sizes[] = {25, 18, 36};
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<i>\n";
    // Seeded so the file is the same on every run.
    Random random(5);
    const int count = 400;
    for (int i = 0; i < count; ++i) {
        // 400 comments in 20 s, about 20 a second, too many for every one to fit without waiting.
        const double time = random.uniform_half_open(0, 20);
        // Only time, mode, size and colour carry values; the other attributes are zero.
        xml += "<d p=\"" + std::to_string(time) + "," + std::to_string(modes[random.uniform_int(0, 5)]) + "," +
               std::to_string(sizes[random.uniform_int(0, 2)]) + ",16777215,0,0,0,0,10\">" +
               texts[random.uniform_int(0, 7)] + "</d>\n";
    }
    xml += "</i>\n";
    const fs::path comments = write("dense.xml", xml);
    // Waiting up to max_delay (2 s unless asked) places what dropping places
    // and more; a long enough wait places every comment.
    struct Policy {
        const char* overflow;
        std::optional<double> max_delay;
        bool drops;
        bool delays;
    };
    // The drop policy comes first, so `dropping` holds its placed count when the two delay
    // policies are checked against it.
    const Policy policies[] = {{"drop", {}, true, false}, {"delay", {}, true, true}, {"delay", 600.0, false, true}};
    // Zero before the drop run, so the check below passes trivially on that first run.
    std::uint64_t dropping = 0;
    for (const Policy& policy : policies) {
        SCOPED_TRACE(std::string(policy.overflow) + (policy.max_delay ? " long" : ""));
        json value = request(comments);
        value["layout"] = {{"overflow", policy.overflow}, {"tracks", "packed"}};
        if (policy.max_delay) value["layout"]["max_delay"] = *policy.max_delay;
        const Written written = run(value);
        const LayoutCounts& counts = written.generated.counts;
        EXPECT_EQ(counts.placed, written.file.clips.size());
        // Every comment is either placed or dropped; delayed comments are placed later, not lost.
        EXPECT_EQ(counts.placed + counts.dropped, static_cast<std::uint64_t>(count));
        EXPECT_EQ(counts.dropped > 0, policy.drops);
        EXPECT_EQ(counts.delayed > 0, policy.delays);
        if (std::string(policy.overflow) == "drop") dropping = counts.placed;
        EXPECT_GE(counts.placed, dropping);
        const Frame frame = default_frame();
        const std::vector<Placed> placed = testing::placed_titles(written.file, frame);
        testing::expect_titles_enter_and_leave_outside(placed, frame);
        testing::expect_fixed_above_scrolling(placed, frame);
        EXPECT_EQ(testing::touching_pairs(placed, frame), 0);
        // Packed tracks use as many tracks as titles are on screen at once at the busiest moment.
        EXPECT_EQ(static_cast<std::int64_t>(written.file.track_names.size()), testing::peak_alive(placed, frame));
    }
}

// Protobuf bytes for the fixtures below.
using ribbonfall::testing::protobuf::bytes_field;
using ribbonfall::testing::protobuf::number_field;
// One protobuf element in field 1; the parameters fill fields 2 to 5, 7 and 9, and the other
// fields get fixed values. Concatenating calls gives a list of elements.
std::string pb_elem(std::uint64_t ms, std::uint64_t mode, std::uint64_t size, std::uint64_t colour,
                    std::string_view text, std::uint64_t weight) {
    return bytes_field(1, number_field(1, 7) + number_field(2, ms) + number_field(3, mode) + number_field(4, size) +
                              number_field(5, colour) + bytes_field(6, "ab12") + bytes_field(7, text) +
                              number_field(9, weight) + number_field(11, 0) + number_field(13, 1));
}

// The formats downloaded today through the whole path, read by their content
// and by their names: start frames, colours, sizes, placements, and what was
// left out counted under its reason.
TEST_F(ImportRequest, TodaysFormatsBecomeTitlesAtTheCommentsTimes) {
    struct FormatCase {
        std::string format;
        std::string file_name;
        std::string content;
        std::vector<Title> titles;
        std::string summary;
    };
    // The layout part every case ends with: four titles placed on four tracks.
    const std::string layout = "; layout: placed 4, dropped 0, delayed 0; 4 tracks";
    // The Bilibili protobuf and JSON cases share these titles, with the same frames, sizes and
    // colours as the XML case above.
    const std::vector<Title> bilibili_titles = {{"scroll", 7, 65, "#ffffff", Motion::Leftward},
                                                {"top", 51, 94, "#ff0000", Motion::Top},
                                                {"bottom", 88, 47, "#00ff00", Motion::Bottom},
                                                {"reverse", 105, 65, "#0000ff", Motion::Rightward}};
    // Times come in milliseconds (280 ms gives frame 7 like 0.28 s), offsets or vpos. Text-less or
    // unknown entries are counted under reasons. YouTube's custom emoji show their shortcut and
    // standard ones their character, and paid messages and stickers are kept and counted in
    // brackets. Twitch's null colour gives white, and dandanplay has no size field, so every title
    // is 65.
    const FormatCase cases[] = {
        {"bilibili-protobuf", "seg.so.pb",
         // Two segments in one file, with the reply's other fields between them.
         pb_elem(280, 1, 25, 0xFFFFFF, "scroll", 10) + pb_elem(2010, 5, 36, 0xFF0000, "top", 8) + number_field(2, 0) +
             pb_elem(3500, 4, 18, 0x00FF00, "bottom", 3) + pb_elem(4200, 6, 25, 0x0000FF, "reverse", 5) +
             pb_elem(5000, 7, 25, 0xFFFFFF, "[0,0,\"1-1\",4,\"x\"]", 10) + pb_elem(6000, 1, 25, 0, "  ", 10),
         bilibili_titles, "read 6, kept 4; skipped: empty text 1, scripted 1" + layout},
        {"bilibili-json", "seg.json",
         R"({"elems":[{"id":"1","progress":280,"mode":1,"fontsize":25,"color":16777215,"content":"scroll","weight":10},
{"id":"2","progress":2010,"mode":5,"fontsize":36,"color":16711680,"content":"top","weight":8},
{"id":"3","progress":3500,"mode":4,"fontsize":18,"color":65280,"content":"bottom","weight":3},
{"id":"4","progress":4200,"mode":6,"fontsize":25,"color":255,"content":"reverse","weight":5},
{"id":"5","progress":5000,"mode":8,"fontsize":25,"color":255,"content":"code"},
{"id":"6","progress":-1,"mode":1,"fontsize":25,"color":255,"content":"early"}]})",
         bilibili_titles, "read 6, kept 4; skipped: bad time 1, scripted 1" + layout},
        {"nicojson",
         "comments.json",
         R"({"meta":{"status":200},"data":{"globalComments":[{"count":6}],"threads":[{"id":"1","fork":"main",
"commentCount":6,"comments":[{"no":1,"vposMs":280,"body":"naka","commands":["184"],"userId":"u1"},
{"no":2,"vposMs":2010,"body":"ue","commands":["ue","red","big"],"userId":"u2"},
{"no":3,"vposMs":3500,"body":"shita","commands":["shita","small","#00ff80"],"userId":"u3"},
{"no":4,"vposMs":4200,"body":"cyan","commands":["cyan","medium"],"userId":"u4"},
{"no":5,"vposMs":5000,"body":"/nicoad {}","commands":[],"userId":"u5"},
{"no":6,"vposMs":"later","body":"bad","commands":[],"userId":"u6"}]}]}})",
         {{"naka", 7, 65, "#ffffff", Motion::Leftward},
          {"ue", 51, 94, "#ff0000", Motion::Top},
          {"shita", 88, 42, "#00ff80", Motion::Bottom},
          {"cyan", 105, 65, "#00ffff", Motion::Leftward}},
         "read 6, kept 4; skipped: bad time 1, scripted 1" + layout},
        {"youtube",
         "live_chat.json",
         "{\"replayChatItemAction\":{\"actions\":[{\"addChatItemAction\":{\"item\":{\"liveChatTextMessageRenderer\":"
         "{\"message\":{\"runs\":[{\"text\":\"hi \"},{\"emoji\":{\"emojiId\":\"UCx/y\",\"shortcuts\":[\":wave:\"],"
         "\"isCustomEmoji\":true}}]}}}}}],\"videoOffsetTimeMsec\":\"280\"}}\n"
         "{\"replayChatItemAction\":{\"actions\":[{\"addChatItemAction\":{\"item\":{\"liveChatPaidMessageRenderer\":"
         "{\"purchaseAmountText\":{\"simpleText\":\"$2.00\"},\"message\":{\"runs\":[{\"text\":\"paid\"}]}}}}}],"
         "\"videoOffsetTimeMsec\":\"2010\"}}\n"
         "{\"replayChatItemAction\":{\"actions\":[{\"addChatItemAction\":{\"item\":{\"liveChatPaidStickerRenderer\":"
         "{\"purchaseAmountText\":{\"simpleText\":\"$5.00\"}}}}}],\"videoOffsetTimeMsec\":\"3500\"}}\n"
         "{\"replayChatItemAction\":{\"actions\":[{\"addChatItemAction\":{\"item\":{\"liveChatViewerEngagementMessage"
         "Renderer\":{}}}}]},\"videoOffsetTimeMsec\":\"3600\"}\n"
         "{\"isLive\":true,\"replayChatItemAction\":{\"actions\":[{\"addChatItemAction\":{\"item\":{\"liveChatText"
         "MessageRenderer\":{\"message\":{\"runs\":[{\"text\":\"live \"},{\"emoji\":{\"emojiId\":\"\xF0\x9F\x98\x80\","
         "\"shortcuts\":[\":grinning:\"]}}]}}}}}]},\"videoOffsetTimeMsec\":\"4200\"}\n",
         {{"hi :wave:", 7, 65, "#ffffff", Motion::Leftward},
          {"paid", 51, 65, "#ffffff", Motion::Leftward},
          {"$5.00", 88, 65, "#ffffff", Motion::Leftward},
          {"live \xF0\x9F\x98\x80", 105, 65, "#ffffff", Motion::Leftward}},
         "read 5, kept 4 (paid message 1, paid sticker 1); skipped: not a chat message 1" + layout},
        {"twitch",
         "chat.json",
         R"({"streamer":{"name":"s","id":1},"video":{"id":"2"},"comments":[
{"content_offset_seconds":0.28,"commenter":{"display_name":"A"},"message":{"body":"orange","user_color":"#FF4500"}},
{"content_offset_seconds":2.01,"commenter":{"display_name":"B"},"message":{"body":"plain","user_color":null}},
{"content_offset_seconds":3.5,"commenter":{"display_name":"C"},"message":{"body":"blue","user_color":"#1E90FF"}},
{"content_offset_seconds":4.2,"commenter":{"display_name":"D"},"message":{"body":"green","user_color":"#00FF7F"}},
{"content_offset_seconds":-3,"commenter":{"display_name":"E"},"message":{"body":"before","user_color":null}},
{"content_offset_seconds":5,"commenter":{"display_name":"F"},"message":{"body":"  ","user_color":null}}]})",
         {{"orange", 7, 65, "#ff4500", Motion::Leftward},
          {"plain", 51, 65, "#ffffff", Motion::Leftward},
          {"blue", 88, 65, "#1e90ff", Motion::Leftward},
          {"green", 105, 65, "#00ff7f", Motion::Leftward}},
         "read 6, kept 4; skipped: bad time 1, empty text 1" + layout},
        {"dandanplay",
         "episode.json",
         R"({"count":6,"comments":[{"cid":1,"p":"0.28,1,16777215,u1","m":"scroll"},
{"cid":2,"p":"2.01,5,16711680,u2","m":"top"},{"cid":3,"p":"3.50,4,65280,u3","m":"bottom"},
{"cid":4,"p":"4.20,6,255,u4","m":"reverse"},{"cid":5,"p":"5,9,255,u5","m":"bas"},
{"cid":6,"p":"6,1,white,u6","m":"bad colour"}]})",
         {{"scroll", 7, 65, "#ffffff", Motion::Leftward},
          {"top", 51, 65, "#ff0000", Motion::Top},
          {"bottom", 88, 65, "#00ff00", Motion::Bottom},
          {"reverse", 105, 65, "#0000ff", Motion::Rightward}},
         "read 6, kept 4; skipped: bad attributes 1, scripted 1" + layout},
    };
    // As in the first formats test, each file is read named and detected.
    for (const FormatCase& c : cases) {
        for (const bool named : {false, true}) {
            SCOPED_TRACE(c.format + (named ? " named" : " detected"));
            json import = json::object();
            if (named) import["format"] = c.format;
            const Written written = run(request(write(c.file_name, c.content), import));
            EXPECT_EQ(written.generated.message(), "Successfully generated 4 danmaku items");
            EXPECT_EQ(written.generated.summary(), c.summary);
            expect_titles(written.file, c.titles, default_frame());
        }
    }
}

// --min-weight, and segments given as several files: merged by time, the
// comments both files hold kept once, everything counted.
TEST_F(ImportRequest, MinWeightAndSeveralFiles) {
    // "light" is listed after "edge" but is earlier, so the merged result must be sorted by time,
    // not by file order.
    const fs::path first =
        write("1.pb", pb_elem(280, 1, 25, 0xFFFFFF, "a", 9) + pb_elem(3500, 1, 25, 0xFFFFFF, "edge", 9) +
                          pb_elem(2010, 1, 25, 0xFFFFFF, "light", 2));
    // "edge" repeats the first file's element exactly and is kept once; "x" has weight 1.
    const fs::path second = write("2.pb", pb_elem(3500, 1, 25, 0xFFFFFF, "edge", 9) +
                                              pb_elem(4200, 1, 25, 0xFFFFFF, "b", 5) + pb_elem(3500, 4, 25, 0, "x", 1));
    // `min_weight` 5 leaves out "light" (2) and "x" (1).
    json value = request(first, {{"min_weight", 5}});
    // The path `request` set is removed so only `files` is read.
    value["import"].erase("path");
    value["import"]["files"] = {first.string(), second.string()};
    const Written written = run(value);
    // Six read; one duplicate skipped and two below the weight leave three.
    EXPECT_EQ(written.generated.summary(),
              "read 6, kept 3; skipped: duplicate across files 1; filtered: below min weight 2; "
              "layout: placed 3, dropped 0, delayed 0; 3 tracks");
    expect_titles(written.file,
                  {{"a", 7, 65, "#ffffff", Motion::Leftward},
                   {"edge", 88, 65, "#ffffff", Motion::Leftward},
                   {"b", 105, 65, "#ffffff", Motion::Leftward}},
                  default_frame());

    // "path" and "files" together: the path first.
    value["import"]["path"] = second.string();
    // Without `min_weight`, the second file given as `path` and the first as `files` keep all five
    // distinct comments.
    value["import"]["files"] = {first.string()};
    value["import"].erase("min_weight");
    EXPECT_EQ(run(value).generated.summary(),
              "read 6, kept 5; skipped: duplicate across files 1; layout: placed 5, dropped 0, delayed 0; 5 tracks");
}

// Broken downloads say where they break, and nothing is written.
TEST_F(ImportRequest, BrokenDownloadsNameTheByteOrLineAndWriteNothing) {
    // The second element is cut after 12 bytes, so the error offset is where that element begins,
    // the length of the first one.
    const fs::path truncated =
        write("cut.pb", pb_elem(280, 1, 25, 0, "fine", 5) + pb_elem(900, 1, 25, 0, "cut", 5).substr(0, 12));
    // A field whose length runs past the end of the file; the error points at byte 0.
    const fs::path huge_length = write("huge.pb", "\x0A\xFF\xFF\xFF\xFF\x0F\x10\x01");
    const fs::path cut_json =
        write("cut.json", "{\"count\":2,\"comments\":[\n{\"p\":\"1,1,0,u\",\"m\":\"a\"},\n{\"p\":");
    // Line-delimited chat whose third line is not JSON; the error names that line.
    const fs::path bad_line = write("chat.json",
                                    "{\"replayChatItemAction\":{\"actions\":[]}}\n"
                                    "{\"replayChatItemAction\":{\"actions\":[]}}\n"
                                    "not json\n");
    const fs::path good = write("good.pb", pb_elem(280, 1, 25, 0, "fine", 5));
    const std::string config = "Invalid configuration: ";
    // Protobuf errors name a byte offset and JSON errors a line; with several files, the error
    // names the broken one.
    const std::pair<json, std::string> cases[] = {
        {{{"path", truncated.string()}},
         config + truncated.string() + ": byte " + std::to_string(pb_elem(280, 1, 25, 0, "fine", 5).size()) +
             ": truncated: a field runs past the end of its message"},
        {{{"path", huge_length.string()}},
         config + huge_length.string() + ": byte 0: truncated: a field runs past the end of its message"},
        {{{"path", cut_json.string()}}, config + cut_json.string() + ":3: malformed JSON: "},
        {{{"path", bad_line.string()}}, config + bad_line.string() + ":3: malformed JSON: "},
        {{{"files", {good.string(), cut_json.string()}}}, config + cut_json.string() + ":3: malformed JSON: "},
    };
    for (const auto& [import, error_start] : cases) {
        SCOPED_TRACE(import.dump());
        std::set<fs::path> before;
        for (const auto& entry : fs::directory_iterator(dir_)) before.insert(entry.path());
        // `request` sets the path to the good file; the next two lines restore what the case asked
        // for.
        json value = request(good, import);
        // For the several-files case, the good path is removed so only `files` is read.
        if (import.contains("files")) value["import"].erase("path");
        if (import.contains("path")) value["import"]["path"] = import["path"];
        const std::string error = refusal(value);
        EXPECT_TRUE(error.starts_with(error_start)) << error;
        std::set<fs::path> after;
        for (const auto& entry : fs::directory_iterator(dir_)) after.insert(entry.path());
        // A broken download writes nothing, as with the other unreadable files.
        EXPECT_EQ(after, before);
    }
}

// An imported comment's size is the middle of the font sizes times its
// relative size, rounded, within 1..1000 points.
TEST(ImportedFontSize, ScalesTheMiddleSizeWithinLimits) {
    // A relative size with the layout's font range and the point size expected.
    struct SizeCase {
        double ratio;
        std::uint32_t min, max;
        std::uint32_t points;
    };
    // The middle of 50..80 is 65: 1.44 gives 93.6, rounded to 94, and 0.64 gives 42. 10..11 and
    // 999..1000 round their middles up to 11 and 1000. 0 and 0.001 are raised to 1 point, and 40
    // times 65 is capped at 1000.
    const SizeCase cases[] = {
        {1.0, 50, 80, 65},  {1.44, 50, 80, 94},   {0.72, 50, 80, 47},     {0.64, 50, 80, 42},
        {2.0, 50, 80, 130}, {1.0, 10, 11, 11},    {1.0, 40, 40, 40},      {0.001, 50, 80, 1},
        {0.0, 50, 80, 1},   {40.0, 50, 80, 1000}, {1.0, 999, 1000, 1000},
    };
    for (const SizeCase& c : cases) {
        LayoutOptions layout;
        layout.font_min = c.min;
        layout.font_max = c.max;
        // Only the font range is set; the other layout options keep their defaults.
        EXPECT_EQ(imported_font_size(c.ratio, layout), c.points) << c.ratio << " of " << c.min << ".." << c.max;
    }
}

}  // namespace
}  // namespace ribbonfall::danmaku
