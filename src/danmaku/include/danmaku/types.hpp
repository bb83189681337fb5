#pragma once
// The generation request and the scheduled comment.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "danmaku/layout.hpp"
#include "danmaku/targets.hpp"
#include "import/comments.hpp"
#include "import/filters.hpp"

namespace ribbonfall::danmaku {

// Comments read from a file (the request's "import" object) instead of drawn
// from the three levels.
struct ImportSource {
    std::string path;                                  // the first file
    std::vector<std::string> files;                    // several files read as one ("files"); empty: path alone
    std::optional<ribbonfall::import::Format> format;  // unset: the content decides
    ribbonfall::import::ImportFilters filters;
    std::string block_file;  // empty: none; its entries join filters.block
};

struct DanmakuConfig {
    std::string output_path;
    std::uint64_t total_danmaku = 0;
    double colorful_ratio = 0.0;
    bool outside_stroke_enabled = false;
    double duration_seconds = 0.0;
    double frame_rate = 0.0;
    std::vector<std::string> level1_texts;
    std::vector<std::string> level2_texts;
    std::vector<std::string> level3_texts;
    LayoutOptions layout;  // the request's "layout" object; unset members keep LayoutOptions' defaults
    // Set: the comments come from a file, and the level texts, total_danmaku
    // and colorful_ratio are not used.
    std::optional<ImportSource> import;
    // An import without duration_seconds: the timeline ends with its last title.
    bool open_ended = false;
    // Set: the schedule's random draws start from this seed, so the same
    // request gives the same file and the same preview.
    std::optional<std::uint64_t> seed;
    // The request's "output_format"; unset: the OpenTimelineIO timeline.
    std::optional<OutputFormat> output_format;
};

struct DanmakuItem {
    std::string text;
    std::int64_t start_frame = 0;  // may be negative: late comments are pulled back
    double wanted_seconds = 0.0;   // the start before the pull-back
    std::int64_t duration_frames = 0;
    double vertical_offset = 0.0;  // within [-0.4, 0.4]
    std::uint64_t index = 0;       // position in the schedule; track "Video index+1"
    std::uint32_t font_size = 50;  // points, within the layout's font sizes (50..80 unless asked)
    bool is_colorful = false;
};

}  // namespace ribbonfall::danmaku
