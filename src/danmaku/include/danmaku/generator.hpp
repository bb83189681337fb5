#pragma once
// The generator entry point: check the request, schedule the comments, write
// the timeline file, answer one line of text.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "danmaku/limits.hpp"
#include "danmaku/random.hpp"
#include "danmaku/run_control.hpp"
#include "danmaku/scene.hpp"
#include "danmaku/text_metrics.hpp"
#include "danmaku/types.hpp"
#include "import/comments.hpp"
#include "ribbonfall/error.hpp"
#include "ribbonfall/result.hpp"

namespace ribbonfall::danmaku {

// What a written timeline holds.
struct Generated {
    std::uint64_t titles = 0;
    std::uint64_t tracks = 0;
    LayoutCounts counts;
    // For an import: what the file held and why comments were left out.
    std::optional<ribbonfall::import::ImportCounts> imported;
    // Characters of the titles the file format cannot carry, left out of it
    // (see unrepresentable_characters).
    std::uint64_t unrepresentable = 0;
    // Subtitles that carry their font: its family.
    std::optional<std::string> embedded_font;

    // "Successfully generated N danmaku items"
    std::string message() const;
    // "placed N, dropped N, delayed N; T tracks"; for an import led by
    // "read N, kept N; skipped: REASON N, ...; filtered: REASON N, ...; layout: "
    // (reasons most frequent first; a part with no reasons left out); then,
    // when there were any, "; " and unrepresentable_part().
    std::string summary() const;
    // "unrepresentable characters N"
    std::string unrepresentable_part() const;
};

// The placed titles of a request. The lanes layout measures texts with
// `metrics`, which it needs; the random layout measures nothing.
// A control stops it on the way (what it answers then is incomplete).
Scene build_scene(const DanmakuConfig& config, Random& random, TextMetrics* metrics,
                  const RunControl* control = nullptr);

// The comments of an import request's file, filtered; a file that cannot be
// read, or a block file with a bad entry, is an invalid configuration with
// the reader's "FILE:LINE: reason" or "cannot read FILE: reason".
Result<ribbonfall::import::ImportResult> read_import(const ImportSource& source);

// An imported comment's font size: its size ratio times the middle of the
// layout's font sizes, rounded, within 1..1000 points.
std::uint32_t imported_font_size(double size_ratio, const LayoutOptions& layout);

// The placed titles of imported comments (in time order), each starting on the
// first frame at or after its time: in lanes (overflow "drop" unless the
// layout asks otherwise), or with the random layout's heights and travel
// times. Top and bottom comments stand still for layout.fixed_seconds; reverse
// ones scroll left to right. With a duration, titles that cannot end by then
// are dropped and counted.
Scene build_imported_scene(const DanmakuConfig& config, std::vector<ribbonfall::import::ImportedComment> comments,
                           Random& random, TextMetrics* metrics, const RunControl* control = nullptr);

// A request's placed titles before anything is written, and for an import
// what the file held.
struct PreparedScene {
    Scene scene;
    std::optional<ribbonfall::import::ImportCounts> imported;
};

// The request checks but the output path's, the import's file read, the scene
// built: what the timeline, the preview and the overlay video all start from.
Result<PreparedScene> prepare_scene(const DanmakuConfig& config, Random& random, TextMetrics* metrics,
                                    const RunControl* control = nullptr);

// The timeline's length in frames: the duration times the rate, to the
// nearest frame; for an import without a duration, up to the end of its last title.
std::int64_t timeline_frames(const DanmakuConfig& config, const Scene& scene);

// Hears the placed scene before it is written (for checks of its texts).
using SceneSeen = std::function<void(const Scene&)>;

// With entropy from the operating system.
Result<Generated> generate_otio_file(const DanmakuConfig& config, TextMetrics* metrics = nullptr);
// With the caller's random source, so that a seed reproduces the file. A
// control hears the share of titles written; stopping it removes the
// temporary file, leaves the target as it was and answers Error::cancelled().
Result<Generated> generate_otio_file(const DanmakuConfig& config, Random& random, TextMetrics* metrics = nullptr,
                                     RunControl* control = nullptr, const SceneSeen& seen = {});

// The same with the text written to an open descriptor (the command line's
// standard output), which stays open; the request's output_path is not used.
Result<Generated> generate_otio_to(const DanmakuConfig& config, Random& random, int fd, TextMetrics* metrics = nullptr,
                                   RunControl* control = nullptr, const SceneSeen& seen = {});

// The request checks, in order; nothing touches the disk before they pass,
// and an import's file is read before the output is opened.
Status validate(const DanmakuConfig& config);

// The output path's own rules (given, no NUL or other control character),
// the first of validate's checks.
Status validate_output_path(const std::string& path);

// For a request that is written to its file: validate_output_path on its
// "output_path" once its fields decode, so an empty path is reported before
// the request's other rules; success when they do not decode (decoding the
// request then says why).
Status check_output_path_first(const nlohmann::json& request);

}  // namespace ribbonfall::danmaku
