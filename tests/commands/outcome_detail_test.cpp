// What the commands say beside their text: a refusal's kind, field, fault,
// value, file, line and cause, and a run's counts, for the page to word itself.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "commands/command_registry.hpp"
#include "commands/commands.hpp"
#include "danmaku/random.hpp"

using namespace ribbonfall;
using namespace ribbonfall::commands;
using nlohmann::json;
using namespace std::string_literals;

namespace {

std::filesystem::path fresh_dir(const std::string& name) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / ("outcome-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

json drawn(const std::string& path) {
    return {{"output_path", path},           {"total_danmaku", 10},
            {"colorful_ratio", 0.3},         {"outside_stroke_enabled", true},
            {"duration_seconds", 8},         {"frame_rate", 50},
            {"level1_texts", json::array()}, {"level2_texts", json::array()},
            {"level3_texts", {"x"}},         {"seed", 7}};
}

json imported(const std::string& comments, const std::string& path) {
    return {
        {"output_path", path}, {"outside_stroke_enabled", true}, {"frame_rate", 25}, {"import", {{"path", comments}}}};
}

// Every key of `expected` is in `detail` with that value, and `absent` keys are not there.
void expect_detail(const json& detail, const json& expected, std::initializer_list<const char*> absent = {}) {
    // Stop here if the detail is not an object, so one wrong shape fails once instead of once per
    // expected key.
    ASSERT_TRUE(detail.is_object()) << detail;
    for (const auto& [key, value] : expected.items()) {
        // `value(key, json())` yields null for a missing key, so a missing key fails as a
        // null-versus-expected mismatch instead of throwing.
        EXPECT_EQ(detail.value(key, json()), value) << "detail " << detail << " at " << key;
    }
    // Only the presence of each absent key is checked, never its value, so a key holding null
    // still counts as present.
    for (const char* key : absent) EXPECT_FALSE(detail.contains(key)) << "detail " << detail << " has " << key;
}

}  // namespace

TEST(OutcomeDetail, ARefusedRequestNamesItsFieldFaultAndValueBesideTheUnchangedText) {
    const auto dir = fresh_dir("refused");
    const std::string never = (dir / "never.otio").string();
    // Each case copies the valid `drawn` base and breaks one thing, so any refusal can only come
    // from that one change.
    json negative = drawn(never);
    // The detail words this as "-5.0": the value is reported as a formatted number, not as the
    // integer the request held.
    negative["duration_seconds"] = -5;
    json crossed = drawn(never);
    // An area whose first number is past its second is refused with fault "order", and the value
    // shows the whole pair.
    crossed["layout"] = {{"area", {0.6, 0.4}}};
    json wrong_kind = drawn(never);
    // A string where a number belongs fails while the command's arguments are read, so the kind is
    // "failed", the fault is "other" and the text starts with "invalid args `config`".
    wrong_kind["frame_rate"] = "fast";
    json no_texts = drawn(never);
    no_texts["level3_texts"] = json::array();
    json long_text = drawn(never);
    // One character past the limit shown in decode_test; the detail's value is the length "1001",
    // not the text itself.
    long_text["level2_texts"] = {std::string(1001, 'a')};
    const struct {
        const char* what;
        json config;
        json detail;
    } cases[] = {
        {"a number out of range",
         negative,
         {{"kind", "invalid_config"}, {"field", "duration_seconds"}, {"fault", "out_of_range"}, {"value", "-5.0"}}},
        {"a pair out of order",
         crossed,
         {{"kind", "invalid_config"}, {"field", "layout.area"}, {"fault", "order"}, {"value", "[0.6, 0.4]"}}},
        {"a value of the wrong kind, worded as the argument's",
         wrong_kind,
         {{"kind", "failed"}, {"field", "frame_rate"}, {"fault", "other"}}},
        {"no text at all", no_texts, {{"kind", "invalid_config"}, {"cause", "no_texts"}}},
        {"a typed comment too long",
         long_text,
         {{"kind", "invalid_config"}, {"field", "level2_texts"}, {"cause", "text_too_long"}, {"value", "1001"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both commands get the same broken config; no case should reach the point of writing a
        // file.
        const Reply reply = generate_danmaku({{"config", c.config}});
        ASSERT_FALSE(reply.ok);
        // The text the page and the command line show is the engine's own.
        ASSERT_TRUE(reply.value.is_string());
        EXPECT_TRUE(reply.value.get<std::string>().find("Invalid configuration: ") == 0 ||
                    reply.value.get<std::string>().find("invalid args `config`") == 0)
            << reply.value;
        // Refusals of a request never carry "file" or "line"; those belong to comment-file
        // failures.
        expect_detail(reply.detail, c.detail, {"file", "line"});
        const Reply preview = preview_danmaku({{"config", c.config}});
        // The whole detail object is compared, so the preview must match kind, field, fault, value
        // and cause, not just the text.
        EXPECT_EQ(preview.detail, reply.detail) << "the preview refuses the same request alike";
    }
    // None of the five refused requests may create the output file, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(never));
    std::filesystem::remove_all(dir);
}

TEST(OutcomeDetail, AnUnreadableCommentFileNamesTheFileAndWhereInIt) {
    const auto dir = fresh_dir("files");
    // The file is written in binary mode, so the bytes below, the NUL included, reach the disk
    // unchanged.
    const auto write = [&dir](const std::string& name, const std::string& content) {
        std::ofstream(dir / name, std::ios::binary) << content;
        return (dir / name).string();
    };
    // The unfinished tag sits on the fourth line, which is the line the case expects in the detail
    // and the text.
    const std::string broken =
        write("broken.xml", "<?xml version=\"1.0\"?>\n<i>\n<d p=\"1,1,25,1\">a</d>\n<d p=x\"></i>");
    // Only spaces and newlines: the cause is "empty_file" with no byte offset.
    const std::string empty = write("empty.xml", " \n\n");
    // Well-formed XML that no comment format matches; it is refused as "unknown_format" and given
    // no line.
    const std::string unknown = write("page.xml", "<html><body>hi</body></html>");
    const std::string nul = write("nul.txt", "time,text\n1,a\n2,b\0c\n"s);
    // The format is named in the request, so the reader is picked by the "format" key; the failure
    // is placed by byte, not by line.
    const std::string truncated = write("cut.pb", "\x0a\x20\x0a\x10");
    // Never written, so reading it fails with the system's ENOENT in "os_error" and neither a line
    // nor a byte.
    const std::string missing = (dir / "missing.xml").string();
    const struct {
        const char* what;
        json import;
        json detail;
        std::initializer_list<const char*> absent;
    } cases[] = {
        {"broken XML at its line",
         {{"path", broken}},
         {{"kind", "invalid_config"}, {"file", broken}, {"line", 4}, {"cause", "malformed"}},
         {"byte", "field"}},
        {"a file of white space", {{"path", empty}}, {{"file", empty}, {"cause", "empty_file"}}, {"byte"}},
        {"XML of no known kind", {{"path", unknown}}, {{"file", unknown}, {"cause", "unknown_format"}}, {"line"}},
        {"a NUL byte", {{"path", nul}}, {{"file", nul}, {"line", 3}, {"cause", "not_text"}}, {"byte"}},
        {"a binary file cut short, at its byte",
         {{"path", truncated}, {"format", "bilibili-protobuf"}},
         {{"kind", "invalid_config"}, {"file", truncated}},
         {"line"}},
        {"a file that is not there", {{"path", missing}}, {{"file", missing}, {"os_error", ENOENT}}, {"line", "byte"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = inspect_comments({{"import", c.import}});
        ASSERT_FALSE(reply.ok);
        // The command line's "FILE:LINE: reason" is still the text.
        const std::string text = reply.value.get<std::string>();
        // For cases with a line the text must hold "FILE:LINE: ", e.g. the broken file's path
        // followed by ":4: ".
        if (c.detail.contains("line")) {
            EXPECT_NE(text.find(c.detail["file"].get<std::string>() + ":" +
                                std::to_string(c.detail["line"].get<int>()) + ": "),
                      std::string::npos)
                << text;
        }
        expect_detail(reply.detail, c.detail, c.absent);
    }
    // The truncated file is read again because the table fixes no byte offset; whatever offset the
    // detail reports must appear in the text as ": byte N: ".
    const Reply cut = inspect_comments({{"import", {{"path", truncated}, {"format", "bilibili-protobuf"}}}});
    ASSERT_TRUE(cut.detail.contains("byte")) << cut.detail;
    EXPECT_NE(cut.value.get<std::string>().find(": byte " + std::to_string(cut.detail["byte"].get<int>()) + ": "),
              std::string::npos)
        << cut.value;
    std::filesystem::remove_all(dir);
}

TEST(OutcomeDetail, SkipReasonsTravelAsCodes) {
    const auto dir = fresh_dir("codes");
    const auto comments = dir / "comments.csv";
    // Five data rows: "first" is kept, "-3" is a bad time, the two blank texts are empty, and
    // "spam here" is caught by the block word, so read 5 = kept 1 + skipped 3 + filtered 1.
    std::ofstream(comments) << "time,text\n1,first\n-3,early\n3,\"  \"\n4,spam here\n5,\"  \"\n";
    const Reply reply = inspect_comments({{"import", {{"path", comments.string()}, {"block", {"spam"}}}}});
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_EQ(reply.value["counts"], json({{"read", 5},
                                           {"kept", 1},
                                           {"skipped", {{"bad_time", 1}, {"empty_text", 2}}},
                                           {"filtered", {{"blocked", 1}}}}));
    // A reason with no code of its own maps to "other", so new skip reasons still reach the page
    // as a code.
    EXPECT_EQ(import::reason_code("a reason of tomorrow"), "other");
    std::filesystem::remove_all(dir);
}

TEST(OutcomeDetail, ASuccessCarriesWhatWasWrittenAndLeavesOutWhatDoesNotApply) {
    const auto dir = fresh_dir("success");
    const std::string timeline = (dir / "drawn.otio").string();
    const std::string subtitles = (dir / "drawn.ass").string();
    const auto comments = dir / "comments.csv";
    // The third row's text is blank, so of three rows read two are kept and one is skipped as
    // empty_text.
    std::ofstream(comments) << "time,mode,text\n1,scroll,first\n2,top,second\n3,,\"  \"\n";
    const std::string from_file = (dir / "imported.mlt").string();
    json ass = drawn(subtitles);
    ass["output_format"] = "ass";
    json mlt = imported(comments.string(), from_file);
    mlt["output_format"] = "mlt";

    // Typed texts with 10 titles on the default layout: one track per title, no lanes, and no
    // "imported" or "frames" in the detail.
    const Reply otio = generate_danmaku({{"config", drawn(timeline)}});
    ASSERT_TRUE(otio.ok) << otio.value;
    EXPECT_EQ(otio.value, "Successfully generated 10 danmaku items");
    expect_detail(otio.detail,
                  {{"path", timeline},
                   {"format", "otio"},
                   {"titles", 10},
                   {"tracks", 10},
                   {"lanes", false},
                   {"bytes", std::filesystem::file_size(timeline)}},
                  {"imported", "frames"});

    const Reply subtitle = generate_danmaku({{"config", ass}});
    ASSERT_TRUE(subtitle.ok) << subtitle.value;
    // The subtitle format has no tracks, so that key is left out rather than sent as zero.
    expect_detail(subtitle.detail, {{"format", "ass"}, {"titles", 10}}, {"tracks"});

    // The imported request names no layout, yet its detail reports lanes true along with placed
    // and dropped counts and the import's own counts.
    const Reply file = generate_danmaku({{"config", mlt}});
    ASSERT_TRUE(file.ok) << file.value;
    expect_detail(
        file.detail,
        {{"format", "mlt"},
         {"titles", 2},
         {"placed", 2},
         {"dropped", 0},
         {"lanes", true},
         {"imported", {{"read", 3}, {"kept", 2}, {"skipped", {{"empty_text", 1}}}, {"filtered", json::object()}}},
         {"bytes", std::filesystem::file_size(from_file)}});
    std::filesystem::remove_all(dir);
}
