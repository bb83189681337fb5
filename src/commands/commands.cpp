/*
 * Implements the commands that take a JSON request and answer with a Reply: generating a timeline
 * file, previewing a scene, inspecting comment files, and the lookup tables for the page. A
 * request goes through decode_for, then metrics_for, then random_for, before the generator or
 * prepare_scene runs, and a failure at any step becomes a refusal reply. outcome_detail and
 * summarize describe a finished generation, while preview_danmaku writes its JSON directly with
 * JsonWriter. GenerateSettings carries the optional callbacks, random source, output descriptor
 * and control through these steps.
 */
#include "commands/commands.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string_view>
#include <type_traits>

#include "danmaku/decode.hpp"
#include "danmaku/defaults.hpp"
#include "danmaku/fields.hpp"
#include "danmaku/generator.hpp"
#include "danmaku/limits.hpp"
#include "danmaku/schedule.hpp"
#include "danmaku/targets.hpp"
#include "fonts/font_metrics.hpp"
#include "fonts/module.hpp"
#include "import/comments.hpp"
#include "render/video.hpp"
#include "text/json_text.hpp"

namespace ribbonfall::commands {

namespace {

constexpr const char* generate_command = "generate_danmaku";

// A request of the wrong shape is named as the command's argument; one
// outside its rules as an invalid configuration.
Result<danmaku::DanmakuConfig> decode_for(const nlohmann::json& config_json, const char* command,
                                          const GenerateSettings& settings) {
    auto config = danmaku::decode_request(config_json);
    if (config) return config;
    const Error& error = config.error();
    // The refused callback sees the decoder's error before it is wrapped.
    if (settings.refused) settings.refused(error);
    // Only a JSON-shape error is rewrapped as invalid args for "config", keeping the original as
    // its cause; rule errors pass through unchanged.
    if (error.kind() == Error::Kind::Json) {
        Error wrapped(invalid_args("config", command, error.message()));
        return std::move(wrapped.keeping(error));
    }
    return config;
}

// The font libraries are loaded only for a layout that measures, or for
// subtitles, which are sized by the font's line height.
Result<std::unique_ptr<danmaku::TextMetrics>> metrics_for(const danmaku::LayoutOptions& layout,
                                                          const GenerateSettings& settings, bool line_height = false) {
    using Loaded = Result<std::unique_ptr<danmaku::TextMetrics>>;
    // With random layout and no subtitles nothing is measured, so a null metrics object is a
    // success, not a failure. line_height is true only for ASS output.
    if (layout.mode != danmaku::LayoutMode::Lanes && !line_height) return Loaded::success(nullptr);
    auto loaded = fonts::load_font_metrics(layout.font, settings.notice);
    if (!loaded) {
        Error error("cannot measure text: " + loaded.error().display());
        // The load error is kept inside, and the reason code "no_fonts" is added.
        return Loaded::failure(std::move(error.keeping(loaded.error()).because("no_fonts")));
    }
    return Loaded::success(std::move(loaded).value());
}

// Where the titles were measured with a stand-in for the requested family, the
// file's reader needs that family to draw them as placed: an editor always
// (its titles name the family), a player unless the subtitles carry the font.
void note_font(const danmaku::DanmakuConfig& config, const danmaku::Generated& generated, danmaku::TextMetrics* metrics,
               const GenerateSettings& settings) {
    danmaku::MeasuredFont* font = metrics ? metrics->measured_font() : nullptr;
    // Nothing is said without a notice callback or a measured font, when the requested family is
    // installed, or when the measured family has no name.
    if (!settings.notice || !font || font->requested_family_installed() || font->family().empty()) return;
    const std::string& family = config.layout.font;
    if (generated.embedded_font) {
        settings.notice("the subtitles carry the glyphs of " + *generated.embedded_font +
                        ", which the titles were measured with, in place of the font " + family);
        return;
    }
    const bool subtitles = config.output_format == danmaku::OutputFormat::Ass;
    settings.notice(std::string(subtitles ? "players need" : "the editor needs") + " the font " + family +
                    "; titles were measured with " + font->family());
}

// The caller's source, else the request's seed, else the system's entropy.
danmaku::Random& random_for(const danmaku::DanmakuConfig& config, const GenerateSettings& settings,
                            std::optional<danmaku::Random>& own) {
    // `own` lives in the caller, so the returned reference stays valid for the caller's scope. A
    // caller's source wins over the seed.
    if (settings.random) return *settings.random;
    return config.seed ? own.emplace(*config.seed) : own.emplace(danmaku::Random::from_entropy());
}

const char* kind_name(danmaku::TitleKind kind) {
    switch (kind) {
    case danmaku::TitleKind::Top: return "top";
    case danmaku::TitleKind::Bottom: return "bottom";
    case danmaku::TitleKind::Scrolling: break;
    }
    // Scrolling, and any value not listed above, becomes "scroll".
    return "scroll";
}

// A JSON text written piece by piece: numbers in their shortest exact form,
// strings escaped as the JSON library escapes them (bad UTF-8 replaced).
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}
    JsonWriter& raw(std::string_view text) {
        out_.append(text);
        return *this;
    }
    template <class Number>
    JsonWriter& number(Number value) {
        // JSON has no NaN or infinity, so those are written as null. to_chars writes the shortest
        // exact form, which fits in 32 bytes for a double or a 64-bit integer.
        if constexpr (std::is_floating_point_v<Number>) {
            if (!std::isfinite(value)) return raw("null");
        }
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        out_.append(buffer, end);
        return *this;
    }
    JsonWriter& string(const std::string& text) {
        out_.append(text::dump_json(nlohmann::json(text)));
        return *this;
    }

private:
    std::string& out_;
};

nlohmann::json counts_json(const danmaku::LayoutCounts& counts) {
    return {{"placed", counts.placed}, {"dropped", counts.dropped}, {"delayed", counts.delayed}};
}

// Counts by reason, keyed by the reasons' codes (reasons of one code added up).
nlohmann::json by_code(const std::map<std::string, std::uint64_t>& reasons) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [reason, count] : reasons) {
        nlohmann::json& slot = out[std::string(import::reason_code(reason))];
        // Reasons sharing one code add up; for example, counts 2 and 3 under one code give 5.
        slot = (slot.is_number() ? slot.get<std::uint64_t>() : 0) + count;
    }
    return out;
}

}  // namespace

nlohmann::json import_counts_json(const import::ImportCounts& counts) {
    return {{"read", counts.read},
            {"kept", counts.kept},
            {"skipped", by_code(counts.skipped)},
            {"filtered", by_code(counts.filtered)}};
}

nlohmann::json missing_glyphs_json(const danmaku::Scene& scene) {
    const auto& titles = scene.titles;
    auto found = fonts::load_missing_glyphs([&titles](std::size_t i) { return std::string_view(titles[i].text); },
                                            titles.size());
    // A load failure and a count of zero both give null, which callers take to mean no
    // missing_glyphs key.
    if (!found || found.value().count == 0) return nullptr;
    const fonts::MissingGlyphs& missing = found.value();
    nlohmann::json out = {{"count", missing.count}, {"characters", missing.characters}, {"comments", missing.comments}};
    if (missing.capped) out["capped"] = true;
    return out;
}

nlohmann::json outcome_detail(const danmaku::DanmakuConfig& config, const danmaku::Generated& placed,
                              OutcomeKind kind) {
    const danmaku::LayoutOptions& layout = config.layout;
    // The lanes flag is true for lanes mode, packed tracks, or any import.
    const bool lanes = layout.mode == danmaku::LayoutMode::Lanes || layout.tracks == danmaku::TrackPacking::Packed ||
                       config.import.has_value();
    // A request that names no output format is described as OTIO.
    const danmaku::OutputFormat format = config.output_format.value_or(danmaku::OutputFormat::Otio);
    nlohmann::json detail = {{"path", config.output_path}, {"titles", placed.titles}, {"lanes", lanes}};
    detail.update(counts_json(placed.counts));
    if (kind == OutcomeKind::Timeline) {
        detail["format"] = danmaku::output_format_name(format);
        // Subtitles have no tracks.
        if (format != danmaku::OutputFormat::Ass) detail["tracks"] = placed.tracks;
    }
    if (placed.imported) detail["imported"] = import_counts_json(*placed.imported);
    if (placed.unrepresentable > 0) detail["unrepresentable"] = placed.unrepresentable;
    std::error_code failed;
    // The error_code overloads keep a missing file or a failed size from throwing; "bytes" appears
    // only when both succeed.
    if (std::filesystem::is_regular_file(config.output_path, failed)) {
        const std::uintmax_t bytes = std::filesystem::file_size(config.output_path, failed);
        if (!failed) detail["bytes"] = bytes;
    }
    return detail;
}

GenerateReply generate_timeline(const nlohmann::json& args, const GenerateSettings& settings) {
    const nlohmann::json* config_json = nullptr;
    if (auto refused = require_arg(args, "config", generate_command, config_json)) return {*refused, {}, {}, {}};
    // A file's request names its path before anything else is checked: the
    // fields' kinds first, then the path, then the request's rules.
    if (!settings.output_fd) {
        if (Status path = danmaku::check_output_path_first(*config_json); !path) {
            return {Reply::refusal(path.error()), {}, {}, {}};
        }
    }
    auto config = decode_for(*config_json, generate_command, settings);
    if (!config) return {Reply::refusal(config.error()), {}, {}, {}};
    const danmaku::LayoutOptions& layout = config.value().layout;
    // Subtitles need the font's line height, so ASS output loads metrics even in random layout.
    auto metrics = metrics_for(layout, settings, config.value().output_format == danmaku::OutputFormat::Ass);
    if (!metrics) return {Reply::refusal(metrics.error()), {}, {}, {}};

    std::optional<danmaku::Random> own;
    danmaku::Random& random = random_for(config.value(), settings, own);
    danmaku::TextMetrics* measure = metrics.value().get();
    nlohmann::json missing;
    // The generator calls `seen` with the placed scene, so missing glyphs are found without
    // placing the titles a second time.
    const danmaku::SceneSeen seen = [&missing](const danmaku::Scene& scene) { missing = missing_glyphs_json(scene); };
    auto outcome =
        settings.output_fd
            ? danmaku::generate_otio_to(config.value(), random, *settings.output_fd, measure, settings.control, seen)
            : danmaku::generate_otio_file(config.value(), random, measure, settings.control, seen);
    if (!outcome) return {Reply::refusal(outcome.error()), {}, {}, {}};
    const danmaku::Generated& generated = outcome.value();
    note_font(config.value(), generated, measure, settings);
    PlacedSummary placed = summarize(config.value(), generated);
    Reply reply = Reply::success(generated.message());
    reply.detail = outcome_detail(config.value(), generated, OutcomeKind::Timeline);
    // When writing to a descriptor, config.output_path was not written, so it is dropped from the
    // detail.
    if (settings.output_fd) reply.detail.erase("path");
    if (!missing.is_null()) reply.detail["missing_glyphs"] = std::move(missing);
    return {std::move(reply), placed.line, placed.counts, std::move(placed)};
}

PlacedSummary summarize(const danmaku::DanmakuConfig& config, const danmaku::Generated& placed) {
    const danmaku::LayoutOptions& layout = config.layout;
    const bool packed = layout.tracks == danmaku::TrackPacking::Packed;
    // Same condition as outcome_detail's lanes flag: only these layouts report placement counts in
    // the line.
    const bool counted = layout.mode == danmaku::LayoutMode::Lanes || packed || config.import;
    PlacedSummary summary;
    if (counted) {
        summary.line = placed.summary();
    } else if (placed.unrepresentable > 0) {
        summary.line = placed.unrepresentable_part();
    }
    summary.counts = counts_json(placed.counts);
    summary.counts["tracks"] = placed.tracks;
    summary.counts["unrepresentable"] = placed.unrepresentable;
    summary.counts["lanes"] = counted;
    summary.packed = packed;
    summary.imported = config.import.has_value();
    return summary;
}

// Uses default settings: no callbacks, no descriptor, and a seed or entropy for randomness.
Reply generate_danmaku(const nlohmann::json& args) { return generate_timeline(args, {}).reply; }

Result<RequestScene> request_scene(const nlohmann::json& config_json, const char* command,
                                   const GenerateSettings& settings) {
    using Answer = Result<RequestScene>;
    auto config = decode_for(config_json, command, settings);
    if (!config) return Answer::failure(std::move(config.error()));
    // No line-height flag, so a random layout prepares its scene without loading fonts.
    auto metrics = metrics_for(config.value().layout, settings);
    if (!metrics) return Answer::failure(std::move(metrics.error()));
    std::optional<danmaku::Random> own;
    danmaku::Random& random = random_for(config.value(), settings, own);
    auto prepared = danmaku::prepare_scene(config.value(), random, metrics.value().get(), settings.control);
    if (!prepared) return Answer::failure(std::move(prepared.error()));
    RequestScene result;
    result.config = std::move(config).value();
    result.scene = std::move(prepared.value().scene);
    result.imported = prepared.value().imported;
    // The frame count is taken from the decoded config and the prepared scene together.
    result.frames = danmaku::timeline_frames(result.config, result.scene);
    return Answer::success(std::move(result));
}

Reply preview_danmaku(const nlohmann::json& args, const GenerateSettings& settings) {
    const nlohmann::json* config_json = nullptr;
    if (auto refused = require_arg(args, "config", "preview_danmaku", config_json)) return *refused;
    auto prepared = request_scene(*config_json, "preview_danmaku", settings);
    if (!prepared) return Reply::refusal(prepared.error());
    const RequestScene& request = prepared.value();
    const danmaku::Scene& scene = request.scene;
    // Scenes over max_preview_titles are refused with reason "preview_too_large" and the title
    // count as value, asking the user to generate the file instead.
    if (scene.titles.size() > max_preview_titles) {
        Error error("预览最多显示 " + std::to_string(max_preview_titles) + " 条弹幕，这次有 " +
                    std::to_string(scene.titles.size()) + " 条：请直接生成文件");
        return Reply::refusal(error.because("preview_too_large").with_value(std::to_string(scene.titles.size())));
    }
    // Written straight to text: a large scene's titles as JSON objects would
    // take several times longer to build than to write.
    std::string out;
    // Reserves about 200 bytes per title to limit reallocation as the text grows.
    out.reserve(256 + scene.titles.size() * 200);
    JsonWriter w(out);
    w.raw("{\"frame\":[").number(scene.frame_width).raw(",").number(scene.frame_height);
    w.raw("],\"rate\":").number(scene.frame_rate).raw(",\"frames\":").number(request.frames);
    w.raw(",\"outline\":").raw(scene.outline ? "true" : "false").raw(",\"font\":").string(scene.font_family);
    w.raw(",\"text_scale\":").number(request.config.layout.text_scale).raw(",\"titles\":[");
    for (std::size_t i = 0; i < scene.titles.size(); ++i) {
        const danmaku::PlacedTitle& t = scene.titles[i];
        // Only the first title opens without a comma, keeping the array valid.
        w.raw(i == 0 ? "{\"text\":" : ",{\"text\":").string(t.text);
        w.raw(",\"start\":").number(t.start_frame).raw(",\"duration\":").number(t.duration_frames);
        w.raw(",\"size\":").number(t.font_size).raw(",\"colour\":").string(t.colour);
        // kind_name returns fixed plain words, so raw quoting is enough and no escaping is needed.
        w.raw(",\"kind\":\"").raw(kind_name(t.kind)).raw("\",\"pan\":[").number(t.pan_entry).raw(",");
        w.number(t.pan_exit).raw("],\"tilt\":").number(t.tilt).raw(",\"width\":").number(t.width);
        w.raw(",\"height\":").number(t.height).raw(",\"track\":").number(t.track).raw("}");
    }
    w.raw("],\"counts\":{\"placed\":").number(scene.counts.placed).raw(",\"dropped\":").number(scene.counts.dropped);
    w.raw(",\"delayed\":").number(scene.counts.delayed).raw("},\"tracks\":").number(scene.track_count);
    // Written through the JSON library, since this detail is small next to the titles.
    if (const nlohmann::json missing = missing_glyphs_json(scene); !missing.is_null()) {
        w.raw(",\"missing_glyphs\":").raw(text::dump_json(missing));
    }
    w.raw("}");
    return Reply::success_text(std::move(out));
}

Reply inspect_comments(const nlohmann::json& args) {
    const nlohmann::json* import = nullptr;
    if (auto refused = require_arg(args, "import", "inspect_comments", import)) return *refused;
    auto source = danmaku::decode_import(*import);
    if (!source) return Reply::refusal(source.error());
    auto read = danmaku::read_import(source.value());
    if (!read) return Reply::refusal(read.error());
    const auto counted = [](const import::ImportCounts& counts) {
        nlohmann::json out = import_counts_json(counts);
        // kept_kinds is added only when it is not empty, both for the total and for each file.
        if (!counts.kept_kinds.empty()) out["kept_kinds"] = counts.kept_kinds;
        return out;
    };
    nlohmann::json answer = {{"format", import::format_name(read.value().format)},
                             {"counts", counted(read.value().counts)}};
    // Several files: each one's format and counts (before the filters, which apply to them together).
    if (!read.value().files.empty()) {
        nlohmann::json files = nlohmann::json::array();
        for (const import::FileCounts& file : read.value().files) {
            files.push_back(
                {{"file", file.name}, {"format", import::format_name(file.format)}, {"counts", counted(file.counts)}});
        }
        answer["files"] = std::move(files);
    }
    return Reply::success(std::move(answer));
}

Reply get_app_version(const nlohmann::json&) { return Reply::success(app_version); }

Reply request_limits(const nlohmann::json&) {
    nlohmann::json answer = danmaku::limits_json();
    answer["defaults"] = danmaku::defaults_json();
    return Reply::success(std::move(answer));
}

nlohmann::json page_tables() {
    nlohmann::json timeline = nlohmann::json::array();
    for (const danmaku::TimelineTarget& target : danmaku::timeline_targets()) {
        timeline.push_back({{"id", target.name},
                            {"label", target.label},
                            {"extension", target.extension},
                            {"filter", target.filter},
                            {"title", target.dialog_title}});
    }
    nlohmann::json video = nlohmann::json::array();
    for (const render::VideoFormatRow& row : render::video_formats()) {
        video.push_back({{"id", row.name},
                         {"label", row.label},
                         {"extension", row.extension.empty() ? nlohmann::json() : nlohmann::json(row.extension)}});
    }
    nlohmann::json comments = nlohmann::json::array();
    for (const import::CommentFormat& row : import::comment_formats()) {
        nlohmann::json extensions = nlohmann::json::array();
        // Splits the space-separated extensions; for example, "xml json" gives ["xml","json"].
        for (std::string_view rest = row.extensions; !rest.empty();) {
            const auto space = rest.find(' ');
            extensions.push_back(rest.substr(0, space));
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        }
        comments.push_back({{"id", row.name}, {"label", row.label}, {"extensions", std::move(extensions)}});
    }
    nlohmann::json presets = nlohmann::json::object();
    for (const danmaku::FramePreset& preset : danmaku::frame_presets) {
        // Each preset maps its name to a [width, height] pair.
        presets[std::string(preset.name)] = {preset.width, preset.height};
    }
    return {
        {"fields", danmaku::field_labels_json()},
        {"timeline_formats", std::move(timeline)},
        {"video_formats", std::move(video)},
        {"video_dialog_title", render::video_dialog_title},
        {"comment_formats", std::move(comments)},
        {"frame_presets", std::move(presets)},
        {"many_tracks", danmaku::many_tracks},
        {"level2_copies", danmaku::level2_copies},
        {"reference_frame_height", static_cast<int>(danmaku::reference_frame_height)},
    };
}

Reply list_font_families(const nlohmann::json&) {
    auto families = fonts::load_font_families();
    if (!families) return Reply::refusal(families.error());
    return Reply::success(
        {{"families", std::move(families).value()}, {"stand_in", std::string(fonts::stand_in_family)}});
}

Reply open_url(const nlohmann::json& args, const std::function<void(std::string)>& open_later) {
    const nlohmann::json* url = nullptr;
    if (auto refused = require_arg(args, "url", "open_url", url)) return *refused;
    // A non-string url is a failure that names its JSON type, not a refusal.
    if (!url->is_string()) {
        return Reply::failure(
            invalid_args("url", "open_url", "invalid type: " + danmaku::describe_json(*url) + ", expected a string"));
    }
    // The url is handed to open_later and the reply is null; whether the opening works is not
    // reported here.
    open_later(url->get<std::string>());
    return Reply::success(nullptr);
}

}  // namespace ribbonfall::commands
