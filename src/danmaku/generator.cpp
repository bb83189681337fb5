/*
 * Runs a generation request from its checks to a written file. Each entry point first checks the
 * request and that the lanes layout has text measurement. It then reads any imported comments
 * before any output is opened. A scene is built from those comments or drawn at random.
 * write_scene derives TargetSettings from the config and scene, decides whether an ASS file
 * carries a font subset, writes the chosen format through OutputFile's sink and commits it.
 * Generated gathers the counts that message() and summary() turn into text, while prepare_scene
 * stops once the scene is built.
 */
#include "danmaku/generator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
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

namespace ribbonfall::danmaku {

namespace {

using ribbonfall::import::ImportResult;

// An import's comments, read before any output is opened; nothing for drawn ones.
Result<std::optional<ImportResult>> read_source(const DanmakuConfig& config) {
    // Having no import is not an error: the empty optional leads scene_of to build_scene.
    if (!config.import) return std::optional<ImportResult>();
    auto read = read_import(*config.import);
    if (!read) return read.error();
    return std::optional<ImportResult>(std::move(read).value());
}

Scene scene_of(const DanmakuConfig& config, std::optional<ImportResult>& imported, Random& random, TextMetrics* metrics,
               const RunControl* control) {
    // The comments are moved out, so anything else needed from the import, such as its counts,
    // must be read before this call, as write_scene and prepare_scene both do.
    if (imported) return build_imported_scene(config, std::move(imported->comments), random, metrics, control);
    return build_scene(config, random, metrics, control);
}

// The characters of the titles a file shows, sorted, each once; bytes that
// are not UTF-8 give nothing.
std::vector<char32_t> characters_shown(const Scene& scene) {
    // One flag per code point up to U+10FFFF. Reading the flags in order at the end yields the
    // characters sorted and once each, whatever the order of the titles.
    std::vector<bool> seen(0x110000);
    for (const PlacedTitle& title : scene.titles) {
        if (shown_frames(title).empty()) continue;
        const std::string& text = title.text;
        for (std::size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            // Sequence length from the lead byte: one below 0x80, two from 0xC0, three from 0xE0
            // and four from 0xF0. A continuation byte (0x80 to 0xBF) in lead position gives 0 and
            // is skipped.
            const std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
            if (n == 0 || i + n > text.size()) {
                ++i;
                continue;
            }
            // The lead keeps its low 7−n bits. For "中", bytes E4 B8 AD, that is 4, then
            // (4<<6)|0x38 = 0x138, then (0x138<<6)|0x2D = 0x4E2D.
            char32_t c = n == 1 ? lead : lead & (0x7Fu >> n);
            bool complete = true;
            for (std::size_t k = 1; k < n; ++k) {
                const auto byte = static_cast<unsigned char>(text[i + k]);
                complete = complete && (byte & 0xC0) == 0x80;
                c = (c << 6) | (byte & 0x3Fu);
            }
            // The bound check drops values above U+10FFFF, which some four-byte forms (a lead of
            // 0xF5, for one) produce.
            if (complete && c < seen.size()) seen[c] = true;
            // After a broken sequence only the lead is passed over, so the byte after it is tried
            // as a lead in turn.
            i += complete ? n : 1;
        }
    }
    std::vector<char32_t> characters;
    for (char32_t c = 0; c < seen.size(); ++c) {
        if (seen[c]) characters.push_back(c);
    }
    return characters;
}

// The font an ASS file carries: the face measured with, cut to the shown
// characters, when the request asks for it (or, by default, when the
// requested family is not installed, so that players without it, or without
// the stand-in, draw what was measured). None for estimated widths.
std::optional<EmbeddedFont> font_to_embed(const DanmakuConfig& config, const Scene& scene, TextMetrics* metrics) {
    const EmbedFont when = config.layout.embed_font;
    if (config.output_format != OutputFormat::Ass || !metrics || when == EmbedFont::Never) return std::nullopt;
    MeasuredFont* font = metrics->measured_font();
    // No font is carried without a measured face, or under Missing when the requested family is
    // installed here.
    if (!font || (when == EmbedFont::Missing && font->requested_family_installed())) return std::nullopt;
    EmbeddedFont embedded{font->family(), {}};
    if (embedded.family.empty()) return std::nullopt;
    embedded.bytes = font->subset(characters_shown(scene));
    // An empty subset leaves the file without a font rather than carrying an empty one.
    if (embedded.bytes.empty()) return std::nullopt;
    return embedded;
}

Result<Generated> write_scene(const DanmakuConfig& config, std::optional<ImportResult> imported, Random& random,
                              TextMetrics* metrics, OutputFile& output, RunControl* control, const SceneSeen& seen) {
    Generated generated;
    // The counts are copied before scene_of moves the imported comments away.
    if (imported) generated.imported = imported->counts;
    if (control) control->progress(0.0);
    const Scene scene = scene_of(config, imported, random, metrics, control);
    if (seen) seen(scene);
    TargetSettings settings;
    settings.pixels_per_point = config.layout.pixels_per_point();
    settings.frames = timeline_frames(config, scene);
    // One line of the font is the line height per em.
    if (metrics && config.output_format == OutputFormat::Ass)
        settings.line_height_em = metrics->measure("中", 1000).height / 1000;
    const std::optional<EmbeddedFont> embedded = font_to_embed(config, scene, metrics);
    // settings holds a pointer into embedded, and both live to the end of this function, past
    // write_target.
    if (embedded) settings.embedded_font = &*embedded;
    // The output's destructor removes the temporary file.
    if ((control && control->stopped()) ||
        !write_target(config.output_format.value_or(OutputFormat::Otio), scene, settings, output.sink(), control)) {
        return Error::cancelled();
    }
    // A write error the sink held back comes out here through commit.
    if (Status committed = output.commit(); !committed) return std::move(committed.error());
    if (embedded) generated.embedded_font = embedded->family;
    generated.unrepresentable = unrepresentable_characters(config.output_format.value_or(OutputFormat::Otio), scene);
    generated.titles = scene.titles.size();
    generated.tracks = scene.track_count;
    generated.counts = scene.counts;
    return generated;
}

// "scripted 2, empty text 1": the most frequent first.
std::string reasons(const std::map<std::string, std::uint64_t>& counts) {
    // Sorted by count, largest first. stable_sort keeps the map's key order among equal counts, so
    // {a: 2, b: 5, c: 2} gives "b 5, a 2, c 2".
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
Status check_metrics(const DanmakuConfig& config, const TextMetrics* metrics) {
    // The random layout works without measurement, but lanes need it; the check runs before any
    // file is read or opened.
    if (config.layout.mode == LayoutMode::Lanes && !metrics) {
        return Error::invalid_config("the lanes layout needs text measurement");
    }
    return Status::success();
}

}  // namespace

// Rejects an empty path, a NUL, and any byte below 0x20 or equal to 0x7F. Bytes from 0x80 up pass,
// so UTF-8 names are kept.
Status validate_output_path(const std::string& path) {
    if (path.empty()) return Error::invalid_config("Output path is required");
    if (holds_nul(path)) return Error::invalid_config("Output path contains a NUL character");
    // A line break or another control character in a file name is almost
    // always a pasting mistake, and it would garble every line that names it.
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char code[8];
            // The byte as four hex digits, so a tab gives "U+0009".
            std::snprintf(code, sizeof code, "U+%04X", byte);
            return Error::invalid_config(std::string("Output path contains a control character (") + code + ")");
        }
    }
    return Status::success();
}

Status check_output_path_first(const nlohmann::json& request) {
    auto fields = decode_config(request);
    // A request that does not decode passes here, so only a decodable request has its path checked
    // early.
    return fields ? validate_output_path(fields.value().output_path) : Status::success();
}

Status validate(const DanmakuConfig& config) {
    // The path is checked first, so its error is the one reported when both checks would fail.
    if (Status path = validate_output_path(config.output_path); !path) return path;
    return check_request(config);
}

std::string Generated::message() const { return "Successfully generated " + std::to_string(titles) + " danmaku items"; }

// For example "placed 10, dropped 2, delayed 0; 1 track". With an import, this text follows the
// read, kept, skipped and filtered counts after "; layout: ".
std::string Generated::summary() const {
    std::string layout = "placed " + std::to_string(counts.placed) + ", dropped " + std::to_string(counts.dropped) +
                         ", delayed " + std::to_string(counts.delayed) + "; " + std::to_string(tracks) +
                         (tracks == 1 ? " track" : " tracks");
    if (unrepresentable > 0) layout += "; " + unrepresentable_part();
    if (!imported) return layout;
    std::string text = "read " + std::to_string(imported->read) + ", kept " + std::to_string(imported->kept);
    if (!imported->kept_kinds.empty()) text += " (" + reasons(imported->kept_kinds) + ")";
    if (!imported->skipped.empty()) text += "; skipped: " + reasons(imported->skipped);
    if (!imported->filtered.empty()) text += "; filtered: " + reasons(imported->filtered);
    return text + "; layout: " + layout;
}

std::string Generated::unrepresentable_part() const {
    return "unrepresentable characters " + std::to_string(unrepresentable);
}

Result<Generated> generate_otio_file(const DanmakuConfig& config, TextMetrics* metrics) {
    Random random = Random::from_entropy();
    return generate_otio_file(config, random, metrics);
}

Result<PreparedScene> prepare_scene(const DanmakuConfig& config, Random& random, TextMetrics* metrics,
                                    const RunControl* control) {
    // Nothing is written here, so the output path is not checked.
    if (Status checked = check_request(config); !checked) return std::move(checked.error());
    if (Status checked = check_metrics(config, metrics); !checked) return std::move(checked.error());
    auto source = read_source(config);
    if (!source) return source.error();
    std::optional<ImportResult> imported = std::move(source).value();
    PreparedScene prepared;
    if (imported) prepared.imported = imported->counts;
    prepared.scene = scene_of(config, imported, random, metrics, control);
    // A stop during building reports cancellation rather than returning a partial scene.
    if (control && control->stopped()) return Error::cancelled();
    return prepared;
}

// With a fixed length, the frame count is the duration times the rate, rounded: 10 s at 29.97 fps
// is 299.7, so 300 frames. Values of 9.2e18 or more saturate so the cast stays in range.
std::int64_t timeline_frames(const DanmakuConfig& config, const Scene& scene) {
    if (!config.open_ended) {
        const double frames = std::round(config.duration_seconds * config.frame_rate);
        return frames >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(frames);
    }
    // When open-ended, the length is the latest end of any title, and 0 when there are none.
    std::int64_t end = 0;
    for (const PlacedTitle& title : scene.titles) end = std::max(end, title.start_frame + title.duration_frames);
    return end;
}

Result<Generated> generate_otio_file(const DanmakuConfig& config, Random& random, TextMetrics* metrics,
                                     RunControl* control, const SceneSeen& seen) {
    if (Status checked = validate(config); !checked) return std::move(checked.error());
    if (Status checked = check_metrics(config, metrics); !checked) return std::move(checked.error());
    auto source = read_source(config);
    if (!source) return source.error();
    // The output is opened only after the import has been read, so a failed import leaves no
    // output behind.
    auto file = OutputFile::open(config.output_path);
    if (!file) return file.error();
    return write_scene(config, std::move(source).value(), random, metrics, *file.value(), control, seen);
}

Result<Generated> generate_otio_to(const DanmakuConfig& config, Random& random, int fd, TextMetrics* metrics,
                                   RunControl* control, const SceneSeen& seen) {
    // A descriptor has no output path, so only the rest of the request is checked.
    if (Status checked = check_request(config); !checked) return std::move(checked.error());
    if (Status checked = check_metrics(config, metrics); !checked) return std::move(checked.error());
    auto source = read_source(config);
    if (!source) return source.error();
    // The temporary OutputFile lives to the end of this full expression, so it outlasts
    // write_scene's write and commit.
    return write_scene(config, std::move(source).value(), random, metrics, *OutputFile::to_descriptor(fd), control,
                       seen);
}

}  // namespace ribbonfall::danmaku
