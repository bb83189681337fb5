#pragma once
// The generator entry point: check the request, schedule the comments, write
// the timeline file, answer one line of text.

#include <cstdint>
#include <optional>
#include <string>

#include "danmaku/error.hpp"
#include "danmaku/random.hpp"
#include "danmaku/scene.hpp"
#include "danmaku/text_metrics.hpp"
#include "danmaku/types.hpp"
#include "ribbonfall/result.hpp"

namespace danmaku {

using ribbonfall::Result;

// The most comments one request may schedule. Each one costs about 6 KB of
// file and 100 bytes of memory while the file is written, so the limit keeps a
// request within about 60 GB of disk and 1 GB of memory.
inline constexpr std::uint64_t max_comments = 10'000'000;

// The highest frame rate a request may ask for.
inline constexpr double max_frame_rate = 1000;

// What a written timeline holds.
struct Generated {
    std::uint64_t titles = 0;
    std::uint64_t tracks = 0;
    LayoutCounts counts;

    // "Successfully generated N danmaku items"
    std::string message() const;
    // "placed N, dropped N, delayed N; T tracks"
    std::string summary() const;
};

// The placed titles of a request. The lanes layout measures texts with
// `metrics`, which it needs; the random layout measures nothing.
Scene build_scene(const DanmakuConfig& config, Random& random, TextMetrics* metrics);

// With entropy from the operating system.
Result<Generated, DanmakuError> generate_otio_file(const DanmakuConfig& config, TextMetrics* metrics = nullptr);
// With the caller's random source, so that a seed reproduces the file.
Result<Generated, DanmakuError> generate_otio_file(const DanmakuConfig& config, Random& random,
                                                   TextMetrics* metrics = nullptr);

// The same with the text written to an open descriptor (the command line's
// standard output), which stays open; the request's output_path is not used.
Result<Generated, DanmakuError> generate_otio_to(const DanmakuConfig& config, Random& random, int fd,
                                                 TextMetrics* metrics = nullptr);

// The request checks, in order; nothing touches the disk before they pass.
std::optional<DanmakuError> validate(const DanmakuConfig& config);

}  // namespace danmaku
