#pragma once
// The program's own commands that need no window.

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/command_registry.hpp"
#include "danmaku/decode.hpp"
#include "danmaku/generator.hpp"
#include "danmaku/random.hpp"
#include "danmaku/run_control.hpp"
#include "ribbonfall/result.hpp"
#include "ribbonfall/version.hpp"

namespace ribbonfall::commands {

// How a generate request runs.
struct GenerateSettings {
    danmaku::Random* random = nullptr;  // null: the request's "seed", else entropy from the system
    std::optional<int> output_fd;       // set: the timeline goes there (left open), not to output_path
    // Hears remarks on the way, such as a font that is not installed.
    std::function<void(const std::string&)> notice;
    // Hears how far a long run got and stops it; none: runs to the end.
    danmaku::RunControl* control = nullptr;
    // Hears decoding's refusal of the request, with the field at fault,
    // before the refusal's text is answered.
    std::function<void(const Error&)> refused;
};

// What a run placed.
struct PlacedSummary {
    // "placed N, dropped N, delayed N; T tracks", for the lanes layout or packed
    // tracks; for an import led by what was read, kept and left out, and why;
    // with the characters the file could not carry when there were any (alone
    // for the other layouts).
    std::optional<std::string> line;
    // For the page's line under the result: {"tracks", "placed", "dropped",
    // "delayed", "lanes", "unrepresentable"} ("lanes": the placed counts mean
    // something; "unrepresentable": characters left out of the file).
    nlohmann::json counts;
    bool packed = false;    // titles share tracks
    bool imported = false;  // the comments came from a file
};
PlacedSummary summarize(const danmaku::DanmakuConfig& config, const danmaku::Generated& placed);

// What a run wrote, as data for the page to word: {"path", "titles", "placed",
// "dropped", "delayed", "lanes" (the placed counts mean something), "bytes"
// (a regular file's size), "imported" (import_counts_json)}; a timeline adds
// "format" and, but for subtitles, "tracks".
enum class OutcomeKind { Timeline, Video };
nlohmann::json outcome_detail(const danmaku::DanmakuConfig& config, const danmaku::Generated& placed, OutcomeKind kind);
// {"read", "kept", "skipped": {code: n}, "filtered": {code: n}}, the reasons by
// import::reason_code.
nlohmann::json import_counts_json(const import::ImportCounts& counts);

// The scene's characters that no installed font has, for the page and the
// command line: {"count", "characters": [each as text, the first 20],
// "comments": [up to 3 texts holding them, cut to about 30 characters],
// "capped": true when there were too many distinct characters to check them
// all}; null when every character has a font, or when the fonts module
// cannot be loaded to tell.
nlohmann::json missing_glyphs_json(const danmaku::Scene& scene);

struct GenerateReply {
    Reply reply;
    // On success: PlacedSummary's line and counts.
    std::optional<std::string> summary;
    nlohmann::json counts;
    PlacedSummary placed;  // on success: all of it
};

// `generate_danmaku` with argument `config` (which may hold a "layout" and an
// "import" object): the success text, or the argument error / generator error
// as the rejection; the reply's detail is outcome_detail's (with
// "missing_glyphs" where there are any), or the error's.
GenerateReply generate_timeline(const nlohmann::json& args, const GenerateSettings& settings);
Reply generate_danmaku(const nlohmann::json& args);

// A request turned into its scene exactly as generate_danmaku places it (the
// same decoding, measurement and seed), without writing anything.
struct RequestScene {
    danmaku::DanmakuConfig config;
    danmaku::Scene scene;
    std::int64_t frames = 0;  // the timeline's length
    std::optional<ribbonfall::import::ImportCounts> imported;
};
// `config` is the request; `command` names the command in argument errors.
// Errors are displayed as the command's refusal.
Result<RequestScene> request_scene(const nlohmann::json& config, const char* command, const GenerateSettings& settings);

// `preview_danmaku` with argument `config` (output_path may be empty): the
// scene as JSON, {"frame": [w, h], "rate", "frames", "outline", "font",
// "text_scale", "titles": [{"text", "start", "duration", "size", "colour",
// "kind", "pan": [entry, exit], "tilt", "width", "height", "track"}],
// "counts": {"placed", "dropped", "delayed"}, "tracks"}, and
// "missing_glyphs" (see missing_glyphs_json) where there are any.
// A scene of more titles is refused: its text (about 200 bytes a title) would
// hold the window and the page for seconds, and no one reads that many at once.
inline constexpr std::size_t max_preview_titles = 300'000;
Reply preview_danmaku(const nlohmann::json& args, const GenerateSettings& settings = {});

// `inspect_comments` with argument `import` (the request's "import" object):
// {"format", "counts": {"read", "kept", "skipped": {code: n}, "filtered": {code: n}}},
// the reasons by import::reason_code.
Reply inspect_comments(const nlohmann::json& args);

// `get_app_version`: the program's version.
Reply get_app_version(const nlohmann::json& args);

// `request_limits`: the numbers each request field takes, as decoding checks
// them: {"fields": {KEY: {"min", "max", "min_exclusive", "max_exclusive",
// "integer"}}} (see danmaku/limits.hpp).
Reply request_limits(const nlohmann::json& args);

// What the page is built with from the engine's tables (web/src/lib/engine-tables.json,
// checked equal by the commands suite): each field's label, unit and option;
// the timeline, video and comment formats with their menu labels and save
// dialogs; the frame presets, the track count warned of, how often a level-2
// comment occurs, and the frame height sizes are set for.
nlohmann::json page_tables();

// `list_font_families` (no arguments): {"families": [..]}, the installed font
// families sorted, and "stand_in", the family layouts measure with when the
// requested one is not among them.
Reply list_font_families(const nlohmann::json& args);

// `open_url` with argument `url`: answers null at once once the argument reads
// as a string, and hands the address to `open_later` (which opens it in the
// background and reports failures itself).
Reply open_url(const nlohmann::json& args, const std::function<void(std::string)>& open_later);

}  // namespace ribbonfall::commands
