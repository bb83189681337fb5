#include "danmaku/generator.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "danmaku/decode.hpp"
#include "danmaku/file_output.hpp"
#include "danmaku/schedule.hpp"
#include "danmaku/targets.hpp"
#include "danmaku/text_form.hpp"
#include "danmaku/timeline_writer.hpp"

namespace danmaku {

namespace {

// The checks of everything but the output path.
std::optional<DanmakuError> validate_request(const DanmakuConfig& config) {
    if (auto refused = check_request(config)) return DanmakuError::invalid_config(std::move(refused->message));
    return std::nullopt;
}

using ribbonfall::import::ImportResult;

// An import's comments, read before any output is opened; nothing for drawn ones.
Result<std::optional<ImportResult>, DanmakuError> read_source(const DanmakuConfig& config) {
    if (!config.import) return std::optional<ImportResult>();
    auto read = read_import(*config.import);
    if (!read) return read.error();
    return std::optional<ImportResult>(std::move(read).value());
}

Scene scene_of(const DanmakuConfig& config, std::optional<ImportResult>& imported, Random& random, TextMetrics* metrics,
               const RunControl* control) {
    if (imported) return build_imported_scene(config, std::move(imported->comments), random, metrics, control);
    return build_scene(config, random, metrics, control);
}

Result<Generated, DanmakuError> write_scene(const DanmakuConfig& config, std::optional<ImportResult> imported,
                                            Random& random, TextMetrics* metrics, OutputFile& output,
                                            RunControl* control) {
    Generated generated;
    if (imported) generated.imported = imported->counts;
    if (control) control->progress(0.0);
    const Scene scene = scene_of(config, imported, random, metrics, control);
    TargetSettings settings;
    settings.pixels_per_point = config.layout.pixels_per_point();
    settings.frames = timeline_frames(config, scene);
    // One line of the font is the line height per em.
    if (metrics && config.output_format == OutputFormat::Ass)
        settings.line_height_em = metrics->measure("中", 1000).height / 1000;
    // The output's destructor removes the temporary file.
    if ((control && control->stopped()) ||
        !write_target(config.output_format.value_or(OutputFormat::Otio), scene, settings, output.sink(), control)) {
        return DanmakuError::cancelled();
    }
    if (auto error = output.commit()) return *error;
    generated.titles = scene.titles.size();
    generated.tracks = scene.track_count;
    generated.counts = scene.counts;
    return generated;
}

// "scripted 2, empty text 1": the most frequent first.
std::string reasons(const std::map<std::string, std::uint64_t>& counts) {
    std::vector<std::pair<std::string, std::uint64_t>> sorted(counts.begin(), counts.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string text;
    for (const auto& [reason, n] : sorted) {
        if (!text.empty()) text += ", ";
        text += reason + " " + std::to_string(n);
    }
    return text;
}

// The lanes layout places titles by their measured widths.
std::optional<DanmakuError> check_metrics(const DanmakuConfig& config, const TextMetrics* metrics) {
    if (config.layout.mode == LayoutMode::Lanes && !metrics) {
        return DanmakuError::invalid_config("the lanes layout needs text measurement");
    }
    return std::nullopt;
}

}  // namespace

std::optional<DanmakuError> validate_output_path(const std::string& path) {
    if (path.empty()) return DanmakuError::invalid_config("Output path is required");
    if (holds_nul(path)) return DanmakuError::invalid_config("Output path contains a NUL character");
    return std::nullopt;
}

std::optional<DanmakuError> validate(const DanmakuConfig& config) {
    if (auto error = validate_output_path(config.output_path)) return error;
    return validate_request(config);
}

std::string Generated::message() const { return "Successfully generated " + std::to_string(titles) + " danmaku items"; }

std::string Generated::summary() const {
    std::string layout = "placed " + std::to_string(counts.placed) + ", dropped " + std::to_string(counts.dropped) +
                         ", delayed " + std::to_string(counts.delayed) + "; " + std::to_string(tracks) +
                         (tracks == 1 ? " track" : " tracks");
    if (!imported) return layout;
    std::string text = "read " + std::to_string(imported->read) + ", kept " + std::to_string(imported->kept);
    if (!imported->kept_kinds.empty()) text += " (" + reasons(imported->kept_kinds) + ")";
    if (!imported->skipped.empty()) text += "; skipped: " + reasons(imported->skipped);
    if (!imported->filtered.empty()) text += "; filtered: " + reasons(imported->filtered);
    return text + "; layout: " + layout;
}

Result<Generated, DanmakuError> generate_otio_file(const DanmakuConfig& config, TextMetrics* metrics) {
    Random random = Random::from_entropy();
    return generate_otio_file(config, random, metrics);
}

Result<PreparedScene, DanmakuError> prepare_scene(const DanmakuConfig& config, Random& random, TextMetrics* metrics,
                                                  const RunControl* control) {
    if (auto error = validate_request(config)) return *error;
    if (auto error = check_metrics(config, metrics)) return *error;
    auto source = read_source(config);
    if (!source) return source.error();
    std::optional<ImportResult> imported = std::move(source).value();
    PreparedScene prepared;
    if (imported) prepared.imported = imported->counts;
    prepared.scene = scene_of(config, imported, random, metrics, control);
    if (control && control->stopped()) return DanmakuError::cancelled();
    return prepared;
}

std::int64_t timeline_frames(const DanmakuConfig& config, const Scene& scene) {
    if (!config.open_ended) {
        const double frames = std::round(config.duration_seconds * config.frame_rate);
        return frames >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(frames);
    }
    std::int64_t end = 0;
    for (const PlacedTitle& title : scene.titles) end = std::max(end, title.start_frame + title.duration_frames);
    return end;
}

Result<Generated, DanmakuError> generate_otio_file(const DanmakuConfig& config, Random& random, TextMetrics* metrics,
                                                   RunControl* control) {
    if (auto error = validate(config)) return *error;
    if (auto error = check_metrics(config, metrics)) return *error;
    auto source = read_source(config);
    if (!source) return source.error();
    auto file = OutputFile::open(config.output_path);
    if (!file) return file.error();
    return write_scene(config, std::move(source).value(), random, metrics, *file.value(), control);
}

Result<Generated, DanmakuError> generate_otio_to(const DanmakuConfig& config, Random& random, int fd,
                                                 TextMetrics* metrics, RunControl* control) {
    if (auto error = validate_request(config)) return *error;
    if (auto error = check_metrics(config, metrics)) return *error;
    auto source = read_source(config);
    if (!source) return source.error();
    return write_scene(config, std::move(source).value(), random, metrics, *OutputFile::to_descriptor(fd), control);
}

}  // namespace danmaku
