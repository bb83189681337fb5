/*
 * Exercises the command layer. generate_danmaku and generate_timeline turn a JSON config into a
 * written timeline and a Reply, whose text is a success line or a configuration or argument error.
 * CommandRegistry maps exact names to sync, async or page handlers, each with an access level.
 * request_limits serves the number-field limits and defaults the page's form is built from.
 * Generate tests write into the test temp directory and check that refused requests leave no
 * output file behind. The last two tests compare checked-in page JSON files with what the engine
 * serves, so those files must change whenever limits, defaults or tables change.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "commands/command_registry.hpp"
#include "commands/commands.hpp"
#include "danmaku/decode.hpp"
#include "danmaku/defaults.hpp"
#include "danmaku/limits.hpp"

using namespace ribbonfall;
using namespace ribbonfall::commands;
using nlohmann::json;

namespace {

// A valid generate config for the given path: ten items, only level-3 texts, eight seconds at 50
// fps. Tests break it by emptying level3_texts or erasing one field.
json config_for(const std::string& path) {
    return {{"output_path", path},           {"total_danmaku", 10},
            {"colorful_ratio", 0.3},         {"outside_stroke_enabled", true},
            {"duration_seconds", 8},         {"frame_rate", 50},
            {"level1_texts", json::array()}, {"level2_texts", json::array()},
            {"level3_texts", {"x"}}};
}

}  // namespace

TEST(GenerateCommand, AnswersTheSuccessTextOrTheErrorText) {
    const std::string path = (std::filesystem::path(::testing::TempDir()) / "command.otio").string();
    Reply ok = generate_danmaku({{"config", config_for(path)}});
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.value, "Successfully generated 10 danmaku items");

    json no_texts = config_for(path);
    no_texts["level3_texts"] = json::array();
    Reply refused = generate_danmaku({{"config", no_texts}});
    EXPECT_FALSE(refused.ok);
    // All three level lists are empty, which decoding refuses as a configuration error rather than
    // an argument error.
    EXPECT_EQ(refused.value, "Invalid configuration: At least one level text is required");
}

// The output path is checked before the request's other rules: a request that
// is wrong in both ways is refused for its path.
TEST(GenerateCommand, AnEmptyPathIsReportedBeforeMissingTexts) {
    json both = config_for("");
    both["level3_texts"] = json::array();
    const Reply refused = generate_danmaku({{"config", both}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "Invalid configuration: Output path is required");

    // A missing field is an argument error and is reported ahead of both the empty path and the
    // missing texts. Decoding the config's shape therefore comes before either configuration
    // check.
    json without_rate = both;
    without_rate.erase("frame_rate");
    EXPECT_EQ(generate_danmaku({{"config", without_rate}}).value,
              "invalid args `config` for command `generate_danmaku`: missing field `frame_rate`");
}

TEST(GenerateCommand, ArgumentErrorsNameTheArgumentAndTheCommand) {
    const std::string path = (std::filesystem::path(::testing::TempDir()) / "never-written.otio").string();
    std::filesystem::remove(path);
    json missing_rate = config_for(path);
    missing_rate.erase("frame_rate");
    // The key is matched with its case, so "Config" counts as missing. A config of the wrong JSON
    // type is refused in the same argument-error form as a missing field.
    const std::pair<json, std::string> cases[] = {
        {json::object(),
         "invalid args `config` for command `generate_danmaku`: command generate_danmaku missing "
         "required key config"},
        {{{"Config", config_for(path)}},
         "invalid args `config` for command `generate_danmaku`: command "
         "generate_danmaku missing required key config"},
        {{{"config", missing_rate}},
         "invalid args `config` for command `generate_danmaku`: missing field `frame_rate`"},
        {{{"config", 5}},
         "invalid args `config` for command `generate_danmaku`: invalid type: integer `5`, expected "
         "struct DanmakuConfig"},
    };
    for (const auto& [args, text] : cases) {
        Reply reply = generate_danmaku(args);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.value, text);
    }
    // The output file was deleted first; it must still be absent because no refused call may write
    // anything.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Names match exactly, with case and trailing spaces significant. An unknown name yields no kind
// and a "not found" failure without running any handler, and the counter proves the one registered
// handler ran once.
TEST(CommandRegistry, MatchesNamesExactlyAndRejectsUnknownOnes) {
    CommandRegistry registry;
    int calls = 0;
    registry.add("get_app_version", CommandRegistry::Kind::Sync, [&](const json& args) {
        ++calls;
        return get_app_version(args);
    });
    registry.add("check_update", CommandRegistry::Kind::Async, [](const json&) { return Reply::success(nullptr); });

    // get_app_version ignores its arguments, so unrelated keys still give the version text.
    EXPECT_EQ(registry.call("get_app_version", {{"anything", 1}}).value, "0.1.0");
    EXPECT_EQ(registry.kind_of("check_update"), CommandRegistry::Kind::Async);
    for (const char* name : {"Get_App_Version", "get_app_version ", "", "missing"}) {
        EXPECT_FALSE(registry.kind_of(name).has_value()) << name;
        Reply reply = registry.call(name, json::object());
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.value, "command " + std::string(name) + " not found");
    }
    EXPECT_EQ(calls, 1);
}

// A page operation is carried out by the calling page and keeps its permission.
TEST(CommandRegistry, PageOperationsReachTheirPageAndKeepTheirAccess) {
    // A fake page. save_dialog answers at once with args["options"], so the test can see that the
    // registry's handler reached the page with the arguments unchanged. Its other operations fail.
    struct Site final : PageSite {
        void save_dialog(const json& args, Answer answer) override { answer(Reply::success(args["options"])); }
        void open_dialog(const json&, Answer answer) override { answer(Reply::failure("open")); }
        void open_written_folder(const json&, Answer answer) override { answer(Reply::failure("folder")); }
        std::optional<int> listen(const std::string&) override { return 0; }
        void unlisten(int) override {}
    } site;
    CommandRegistry registry;
    // add_page stores the entry as Kind::Page with the access given here, while plain add leaves
    // Access::Open.
    registry.add_page(
        "plugin:dialog|save",
        [](PageSite& page, const json& args, PageSite::Answer answer) { page.save_dialog(args, std::move(answer)); },
        CommandRegistry::Access::Granted);
    registry.add("get_app_version", CommandRegistry::Kind::Sync, get_app_version);

    const CommandRegistry::Entry* save = registry.find("plugin:dialog|save");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->kind, CommandRegistry::Kind::Page);
    EXPECT_EQ(save->access, CommandRegistry::Access::Granted);
    EXPECT_EQ(registry.find("get_app_version")->access, CommandRegistry::Access::Open);
    std::optional<Reply> answered;
    // The page handler is called directly with the site, and the reply arrives only through the
    // callback. The fake answers synchronously, so answered is set before the next line.
    save->page_handler(site, {{"options", "chosen"}}, [&](Reply r) { answered = std::move(r); });
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->value, "chosen");
    // Without a page there is nothing to carry it out.
    EXPECT_EQ(registry.call("plugin:dialog|save", json::object()).value, "command plugin:dialog|save not found");
}

// With output_fd set, the timeline goes to the open descriptor and the configured path is never
// created. The refused second call shares the same settings and descriptor. Because the file still
// ends with "\n}", the refusal appended nothing after the first timeline.
TEST(GenerateCommand, ToADescriptorWritesTheTimelineThereInsteadOfTheConfiguredPath) {
    const auto dir = std::filesystem::path(::testing::TempDir());
    const std::string configured = (dir / "configured-but-unused.otio").string();
    const std::string written = (dir / "descriptor-command.otio").string();
    std::filesystem::remove(configured);
    const int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // A fixed seed, so the generated timeline does not vary between runs.
    ribbonfall::danmaku::Random random(1);
    GenerateSettings settings;
    settings.random = &random;
    settings.output_fd = fd;
    Reply ok = generate_timeline({{"config", config_for(configured)}}, settings).reply;
    json missing_rate = config_for(configured);
    missing_rate.erase("frame_rate");
    Reply refused = generate_timeline({{"config", missing_rate}}, settings).reply;
    ::close(fd);

    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.value, "Successfully generated 10 danmaku items");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "invalid args `config` for command `generate_danmaku`: missing field `frame_rate`");
    EXPECT_FALSE(std::filesystem::exists(configured));
    std::ifstream in(written, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(text.starts_with("{\n  \"OTIO_SCHEMA\": \"Timeline.1\",")) << text.substr(0, 40);
    EXPECT_TRUE(text.ends_with("\n}"));
}

namespace {

// An import config has no count, level texts or duration, because the comments come from the file
// at import.path. output_path and frame_rate remain required fields.
json import_config(const std::string& comments, const std::string& output) {
    return {{"output_path", output},
            {"outside_stroke_enabled", true},
            {"frame_rate", 25},
            {"import", {{"path", comments}}}};
}

}  // namespace

// Titles measured with the stand-in for a family that is not installed: the
// notes name the family a timeline's editor needs, or a player needs unless
// the subtitles carry the font measured with.
TEST(GenerateCommand, NotesTheFamilyTheReaderNeeds) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "command-font-notes";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string comments = (dir / "comments.csv").string();
    std::ofstream(comments) << "time,mode,text\n1,scroll,first 弹幕\n";
    const std::string editor = "the editor needs the font OPPO Sans 4.0; titles were measured with Noto Sans CJK SC";
    // One output format with optional layout.font and layout.embed_font. A null pointer leaves the
    // option out of the config, and an empty note means none is expected.
    struct Case {
        const char* format;
        const char* family;  // null: the default, not installed
        const char* embed;   // null: the default
        std::string note;    // empty: none
    };
    // The three timeline formats note the family an editor needs. ASS with the default embedding
    // says its subtitles carry the measured glyphs, and embed_font "never" turns that into a note
    // for players. Naming the measured family as the font gives no note at all.
    const Case cases[] = {
        {"otio", nullptr, nullptr, editor},
        {"fcpxml", nullptr, nullptr, editor},
        {"mlt", nullptr, nullptr, editor},
        {"ass", nullptr, nullptr,
         "the subtitles carry the glyphs of Noto Sans CJK SC, which the titles were measured with, in place of the "
         "font OPPO Sans 4.0"},
        {"ass", nullptr, "never", "players need the font OPPO Sans 4.0; titles were measured with Noto Sans CJK SC"},
        {"mlt", "Noto Sans CJK SC", nullptr, ""},
    };
    for (const Case& c : cases) {
        json config = import_config(comments, (dir / (std::string("out.") + c.format)).string());
        config["output_format"] = c.format;
        if (c.family) config["layout"]["font"] = c.family;
        if (c.embed) config["layout"]["embed_font"] = c.embed;
        std::vector<std::string> notes;
        GenerateSettings settings;
        // notice collects every note the command emits, so the test can check both the expected
        // note and how many notes there were.
        settings.notice = [&notes](const std::string& note) { notes.push_back(note); };
        const GenerateReply reply = generate_timeline({{"config", config}}, settings);
        ASSERT_TRUE(reply.reply.ok) << reply.reply.value;
        const bool noted = std::find(notes.begin(), notes.end(), c.note) != notes.end();
        EXPECT_EQ(noted, !c.note.empty()) << c.format << ": " << json(notes).dump();
        // Beside the note that the family is not installed, only the one asked for.
        EXPECT_EQ(notes.size(), c.note.empty() ? 0u : 2u) << c.format << ": " << json(notes).dump();
    }
    std::filesystem::remove_all(dir);
}

// The command places a file's comments and answers with what it read, kept and
// left out; option errors are configuration errors, missing fields argument errors.
TEST(GenerateCommand, ImportsACommentFile) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "command-import";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string comments = (dir / "comments.csv").string();
    // Three data rows. The third has no mode and whitespace-only text, so it is read but skipped
    // as empty text: read 3, kept 2.
    std::ofstream(comments) << "time,mode,text\n1,scroll,first\n2,top,second\n3,,\"  \"\n";
    const std::string output = (dir / "imported.otio").string();
    ribbonfall::danmaku::Random random(1);
    GenerateSettings settings;
    settings.random = &random;

    const GenerateReply ok = generate_timeline({{"config", import_config(comments, output)}}, settings);
    EXPECT_TRUE(ok.reply.ok);
    EXPECT_EQ(ok.reply.value, "Successfully generated 2 danmaku items");
    // The summary counts rows read, kept and skipped by reason, then the layout's placed, dropped
    // and delayed counts and the number of tracks used.
    EXPECT_EQ(ok.summary, "read 3, kept 2; skipped: empty text 1; layout: placed 2, dropped 0, delayed 0; 2 tracks");
    EXPECT_TRUE(std::filesystem::exists(output));

    const std::string never = (dir / "never.otio").string();
    json bad_offset = import_config(comments, never);
    bad_offset["import"]["offset"] = "soon";
    json no_output = import_config(comments, never);
    no_output.erase("output_path");
    std::ofstream(dir / "broken.csv") << "time,text\nlater,x\n";
    // A bad option value and a bad row in the file are configuration errors, the row one naming
    // file:line. A missing output_path is an argument error.
    const std::pair<json, std::string> refused[] = {
        {bad_offset, "Invalid configuration: import.offset must be a finite number of seconds, got string \"soon\""},
        {no_output, "invalid args `config` for command `generate_danmaku`: missing field `output_path`"},
        {import_config((dir / "broken.csv").string(), never),
         "Invalid configuration: " + (dir / "broken.csv").string() +
             ":2: bad time \"later\" (seconds, mm:ss or hh:mm:ss)"},
    };
    for (const auto& [config, text] : refused) {
        const GenerateReply reply = generate_timeline({{"config", config}}, settings);
        EXPECT_FALSE(reply.reply.ok);
        EXPECT_EQ(reply.reply.value, text);
        // A refused request carries no summary, even when the file itself was readable.
        EXPECT_FALSE(reply.summary.has_value());
    }
    EXPECT_FALSE(std::filesystem::exists(never));
    std::filesystem::remove_all(dir);
}

// The page reads each number field's limits from here: every entry has the
// five members, and they are the table's that decoding checks.
TEST(RequestLimits, AnswersEveryFieldOfTheTableInThePagesShape) {
    const Reply reply = request_limits(json::object());
    ASSERT_TRUE(reply.ok);
    const json& fields = reply.value.at("fields");
    // Every limit in the table must appear in the served fields under its key, so the page and
    // decoding read the same bounds.
    for (const ribbonfall::danmaku::FieldLimit& limit : ribbonfall::danmaku::field_limits()) {
        SCOPED_TRACE(std::string(limit.key));
        const json& entry = fields.at(std::string(limit.key));
        EXPECT_EQ(entry.size(), 5u);
        for (const char* flag : {"min_exclusive", "max_exclusive", "integer"}) EXPECT_TRUE(entry.at(flag).is_boolean());
        EXPECT_EQ(entry.at("min_exclusive"), limit.min_exclusive);
        EXPECT_EQ(entry.at("max_exclusive"), limit.max_exclusive);
        EXPECT_EQ(entry.at("integer"), limit.integer);
        // A bound is either a number, an integer for integer fields, or null when the field has
        // none on that side.
        for (const auto& [name, bound] : {std::pair{"min", limit.min}, std::pair{"max", limit.max}}) {
            if (bound) {
                ASSERT_TRUE(entry.at(name).is_number());
                EXPECT_EQ(entry.at(name).get<double>(), *bound);
                if (limit.integer) {
                    EXPECT_TRUE(entry.at(name).is_number_integer());
                }
            } else {
                EXPECT_TRUE(entry.at(name).is_null());
            }
        }
    }
    // The form's and the command line's names for two of the request's fields.
    EXPECT_EQ(fields.at("count"), fields.at("total_danmaku"));
    EXPECT_EQ(fields.at("fps"), fields.at("frame_rate"));
    // Nested fields are served under dotted keys, one per layout or import option.
    for (const char* key : {"duration_seconds", "colorful_ratio", "seed", "layout.speed", "layout.area",
                            "layout.font_sizes", "layout.frame", "import.merge_seconds"}) {
        EXPECT_TRUE(fields.contains(key)) << key;
    }
}

namespace {

// The layout's values side by side, overflow apart (its default is the source's).
auto layout_values(const ribbonfall::danmaku::LayoutOptions& l) {
    // A tuple lets one EXPECT_EQ compare every layout value at once. scroll_speed() is included so
    // the derived speed is compared too.
    return std::tuple(l.mode, l.frame_width, l.frame_height, l.speed, l.cross_seconds, l.font, l.font_min, l.font_max,
                      l.text_scale, l.area_top, l.area_bottom, l.tracks, l.fixed_seconds, l.fixed_layer, l.line_spacing,
                      l.gap, l.max_delay, l.embed_font, l.emoji, l.scroll_speed());
}

}  // namespace

// The page's form and the command line start from the served defaults: the
// request values make a request the engine takes, and each layout value sent
// back means what leaving the option out means, for drawn and imported comments.
TEST(RequestLimits, ServesDefaultsThatMeanWhatLeavingAnOptionOutMeans) {
    const json defaults = request_limits(json::object()).value.at("defaults");
    json request = defaults.at("request");
    // The served request is completed with an empty path and one level-1 text. decode_request must
    // accept it, because the path check happens in the command, not in decoding.
    request["output_path"] = "";
    request["level1_texts"] = {"a"};
    request["level2_texts"] = json::array();
    request["level3_texts"] = json::array();
    ASSERT_TRUE(ribbonfall::danmaku::decode_request(request));
    // Drawn and imported comments have separate served layouts. The imported one is tested with an
    // import path present, and each must decode to its own overflow default.
    for (const auto& [key, overflow] : {std::pair{"layout", ribbonfall::danmaku::drawn_overflow},
                                        std::pair{"imported_layout", ribbonfall::danmaku::imported_overflow}}) {
        SCOPED_TRACE(key);
        json left_out = request;
        if (std::string_view(key) == "imported_layout") left_out["import"] = {{"path", "comments.xml"}};
        json layout = defaults.at(key);
        // cross_width_seconds is a served value, not a layout option, so it is removed before
        // decoding. It must equal frame_width / scroll speed: for example, a 1920-wide frame at
        // 240 per second gives 8 seconds.
        const double cross_width_seconds = layout.at("cross_width_seconds").get<double>();
        layout.erase("cross_width_seconds");
        json given = left_out;
        given["layout"] = layout;
        const auto from_defaults = ribbonfall::danmaku::decode_request(given);
        const auto from_nothing = ribbonfall::danmaku::decode_request(left_out);
        ASSERT_TRUE(from_defaults) << from_defaults.error().message();
        ASSERT_TRUE(from_nothing) << from_nothing.error().message();
        const ribbonfall::danmaku::LayoutOptions& unset = from_nothing.value().layout;
        EXPECT_EQ(layout_values(from_defaults.value().layout), layout_values(unset));
        EXPECT_EQ(from_defaults.value().layout.overflow, overflow);
        EXPECT_EQ(unset.scroll_speed(), unset.frame_width / cross_width_seconds);
    }
}

// The page is built with the engine's defaults written into it: they are the served ones.
TEST(RequestLimits, ThePagesDefaultsAreTheServedOnes) {
    // PAGE_LIB_DIR is supplied to the build and points at the page's source folder. parse with
    // exceptions off turns unreadable JSON into a discarded value, which then fails the comparison
    // instead of throwing.
    std::ifstream in(std::string(PAGE_LIB_DIR) + "/engine-defaults.json");
    ASSERT_TRUE(in) << "cannot read engine-defaults.json";
    const json page = json::parse(in, nullptr, false);
    const json served = request_limits(json::object()).value.at("defaults");
    EXPECT_EQ(page, served) << "web/src/lib/engine-defaults.json should read:\n" << served.dump(2);
}

// The page is built with the engine's tables written into it: field names,
// formats, shared numbers.
TEST(RequestLimits, ThePagesTablesAreTheEngines) {
    std::ifstream in(std::string(PAGE_LIB_DIR) + "/engine-tables.json");
    ASSERT_TRUE(in) << "cannot read engine-tables.json";
    const json page = json::parse(in, nullptr, false);
    // page_tables holds the field names, formats and shared numbers. The page's file must equal it
    // exactly, and on failure the message prints the text to write there.
    const json tables = ribbonfall::commands::page_tables();
    EXPECT_EQ(page, tables) << "web/src/lib/engine-tables.json should read:\n" << tables.dump(2);
}
