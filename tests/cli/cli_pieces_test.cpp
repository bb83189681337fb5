// The command line's pieces that decide without running anything: which
// format a path gets, the nearest name to a word typed wrong, and the values
// of the flags that take more than a number.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "output_choice.hpp"
#include "request_flags.hpp"
#include "run_progress.hpp"
#include "suggestions.hpp"

namespace {

using namespace ribbonfall::cli;

// One row of the timeline-format table: the -o path, the --to value (empty when not given),
// whether the request itself names a format, and the expected text as shown() renders it.
struct Choice {
    std::string path;
    std::string to;
    bool request_names_format;
    std::string answer;  // the format, or "error: " and the refusal
};

// Flattens a Result into one string so successes and refusals share one column. A refusal gets the
// "error: " prefix, so an empty success answer can never equal a refusal.
std::string shown(const ribbonfall::Result<std::string>& chosen) {
    return chosen ? chosen.value() : "error: " + chosen.error().display();
}

TEST(OutputChoice, TheTimelineFormatFromToOrTheExtension) {
    // The extension is compared without regard to case ("Out.FCPXML" gives fcpxml), and only the
    // last component's extension counts ("dir.v2/out.mlt" gives mlt). A leading dot alone is no
    // extension. An empty answer leaves the request's own format. An unknown extension is refused
    // unless --to is given or the request names its format, while --to that disagrees with a known
    // extension is refused.
    const Choice cases[] = {
        {"out.otio", "", false, "otio"},
        {"Out.FCPXML", "", false, "fcpxml"},
        {"dir.v2/out.mlt", "", false, "mlt"},
        {"subs.ass", "ass", false, "ass"},
        {"-", "", false, ""},  // standard output: the request's own
        {"-", "mlt", false, "mlt"},
        {"timeline", "", false, ""},  // no extension: the request's own (OTIO)
        {".hidden", "", false, ""},
        {"x.mp4", "", false,
         "error: generate writes .otio, .fcpxml, .mlt and .ass files, not .mp4 (-o x.mp4); or give --to"},
        {"x.mp4", "", true, ""},  // the request names its format
        {"x.mp4", "fcpxml", false, "fcpxml"},
        {"x.otio", "mlt", false, "error: --to mlt contradicts the extension of x.otio (otio)"},
    };
    for (const Choice& c : cases) {
        EXPECT_EQ(shown(timeline_format_for(c.path, c.to, c.request_names_format)), c.answer)
            << c.path << " --to " << c.to;
    }
}

TEST(OutputChoice, TheVideoFormatFromFormatOrTheName) {
    // Each pair is the --format value (nullopt when absent) and the -o name. answers[i] is the
    // expected result for given[i], so both arrays must keep the same order and length.
    const std::pair<std::optional<std::string>, std::string> given[] = {
        {std::nullopt, "v.mov"}, {std::nullopt, "V.WEBM"}, {std::nullopt, "frames"}, {std::nullopt, "folder/"},
        {"qtrle", "q.mov"},      {"png", "frames.d/out"},  {std::nullopt, "x.mp4"},  {"webm", "w.mov"},
        {"prores", "p.webm"},    {"png", "f.mov"}};
    const std::string answers[] = {
        "prores",
        "webm",
        "png",
        "png",
        "qtrle",
        "png",
        "error: no format writes .mp4 files (-o x.mp4): .mov is prores, .webm is webm, a name without an extension "
        "is a png folder; or give --format",
        "error: --format webm writes .webm files, not .mov (-o w.mov)",
        "error: --format prores writes .mov files, not .webm (-o p.webm)",
        "error: --format png writes a folder of images, not .mov (-o f.mov)",
    };
    for (std::size_t i = 0; i < std::size(given); ++i) {
        EXPECT_EQ(shown(video_format_for(given[i].second, given[i].first)), answers[i]) << given[i].second;
    }
}

// The commands and the options are separate name lists, and each typed word is compared only with
// the list its case points to. "--x", "-" and an unrelated word must get no suggestion at all.
TEST(Suggestions, TheNearestNameWhenHalfTheLettersOrFewerChange) {
    const std::vector<std::string> commands{"generate", "render"};
    const std::vector<std::string> options{"--colorful", "--count", "--layout", "--merge-count"};
    const std::tuple<std::string, const std::vector<std::string>*, std::string> cases[] = {
        {"generte", &commands, "; did you mean generate?"},
        {"rendr", &commands, "; did you mean render?"},
        {"frobnicate", &commands, ""},
        {"--colour", &options, "; did you mean --colorful?"},
        {"--layuot", &options, "; did you mean --layout?"},
        {"--x", &options, ""},
        {"-", &options, ""},
        {std::string(100, 'g'), &commands, ""},  // too long to compare
    };
    for (const auto& [typed, names, answer] : cases) EXPECT_EQ(suggestion(typed, *names), answer) << typed;
    // kitten to sitting: substitute k with s, substitute e with i, append g, which is 3 edits.
    // From the empty string, every letter is an insertion, so 3 for "abc".
    EXPECT_EQ(edit_distance("kitten", "sitting"), 3u);
    EXPECT_EQ(edit_distance("", "abc"), 3u);
}

TEST(RequestFlags, FrameSizesPairsAndFontSizes) {
    // Width and height are separated by x or X with no spaces, and the named sizes 4k and vertical
    // map to fixed pairs. Missing halves, a third part and unknown names such as 8k throw
    // CLI::ValidationError.
    EXPECT_EQ(frame_size("1920x1080"), nlohmann::json({1920, 1080}));
    EXPECT_EQ(frame_size("720X1280"), nlohmann::json({720, 1280}));
    EXPECT_EQ(frame_size("4k"), nlohmann::json({3840, 2160}));
    EXPECT_EQ(frame_size("vertical"), nlohmann::json({1080, 1920}));
    EXPECT_EQ(number_pair("--area", "0.1:0.9"), nlohmann::json({0.1, 0.9}));
    EXPECT_EQ(font_sizes("20:30"), nlohmann::json({20, 30}));
    for (const std::string bad : {"1920", "1920x", "x1080", "1920x1080x3", "1920 x 1080", "8k"}) {
        EXPECT_THROW(frame_size(bad), CLI::ValidationError) << bad;
    }
    // Exactly two numbers joined by one colon are required; the first argument names the flag
    // being checked.
    for (const std::string bad : {"1", "1:", ":2", "a:b", "1:2:3"}) {
        EXPECT_THROW(number_pair("--range", bad), CLI::ValidationError) << bad;
    }
    // Font sizes must be whole and finite: a fractional, infinite or NaN size is refused.
    for (const std::string bad : {"20.5:30", "inf:inf", "nan:1"}) {
        EXPECT_THROW(font_sizes(bad), CLI::ValidationError) << bad;
    }
}

}  // namespace

TEST(RunProgress, TheTimeLeftAtThePaceKeptSoFar) {
    // The remaining time is elapsed × (1 − fraction) / fraction. For 3 s at 0.04 that is 3 × 0.96
    // / 0.04 = 72 s, shown as "1 min 12 s". For 3600 s at 0.4 it is 5400 s, shown as "1 h 30 min"
    // without seconds. The answer is empty when the run is too young, too little is done, or it is
    // finished, and 1 s at 0.999 still shows at least "1 s".
    const std::tuple<double, double, std::string> cases[] = {
        {0.5, 0.5, ""},                      // too early to judge
        {10, 0.005, ""},                     // too little done
        {10, 1, ""},                         // done
        {10, 0.5, "about 10 s left"},        //
        {60, 0.25, "about 3 min 0 s left"},  //
        {3, 0.04, "about 1 min 12 s left"},  //
        {3600, 0.4, "about 1 h 30 min left"},
        {1, 0.999, "about 1 s left"},
    };
    for (const auto& [elapsed, fraction, text] : cases) {
        EXPECT_EQ(time_left(elapsed, fraction), text) << elapsed << " s at " << fraction;
    }
}
