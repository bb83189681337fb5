// The lanes layout alone on imported comment files: placing time and placed
// counts, beside a greedy lane allocator written here as the reference. The
// file is read once, outside the timing; each run places a copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "bilibili_file.hpp"
#include "danmaku/generator.hpp"
#include "fonts/font_metrics.hpp"

namespace {

namespace fs = std::filesystem;
using ribbonfall::import::ImportedComment;

// An import request as `ribbonfall generate --import FILE` makes it: lanes, drop.
ribbonfall::danmaku::DanmakuConfig import_request(const fs::path& comments) {
    ribbonfall::danmaku::DanmakuConfig config;
    config.output_path = "/dev/null";
    config.outside_stroke_enabled = true;
    config.frame_rate = 50;
    config.open_ended = true;
    config.layout.mode = ribbonfall::danmaku::LayoutMode::Lanes;
    config.layout.overflow = ribbonfall::danmaku::Overflow::Drop;
    config.import.emplace().path = comments.string();
    return config;
}

std::vector<ImportedComment> read_comments(benchmark::State& state, const ribbonfall::danmaku::DanmakuConfig& config) {
    auto read = ribbonfall::danmaku::read_import(*config.import);
    fs::remove(config.import->path);
    if (!read) {
        state.SkipWithError(read.error().display().c_str());
        return {};
    }
    return std::move(read.value().comments);
}

// range(0) comments over an hour at the default geometry.
void BM_LanesImport(benchmark::State& state) {
    const ribbonfall::danmaku::DanmakuConfig config =
        import_request(ribbonfall::bench::write_bilibili_file(state.range(0), true));
    const std::vector<ImportedComment> comments = read_comments(state, config);
    ribbonfall::fonts::FontMetrics metrics(config.layout.font);
    ribbonfall::danmaku::Random random(1);
    ribbonfall::danmaku::Scene scene;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ImportedComment> copy = comments;
        state.ResumeTiming();
        scene = ribbonfall::danmaku::build_imported_scene(config, std::move(copy), random, &metrics);
    }
    state.counters["placed"] = static_cast<double>(scene.counts.placed);
    state.counters["dropped"] = static_cast<double>(scene.counts.dropped);
}

// A plain greedy lane allocator, the reference the lanes layout is measured
// against: rows of one em (plus the outline) at the line spacing, titles that
// all cross the frame in `cross` seconds, each comment in the first row whose
// last title it neither touches nor catches, or dropped.
std::uint64_t greedy_placed(const std::vector<ImportedComment>& comments, ribbonfall::danmaku::TextMetrics& metrics,
                            const ribbonfall::danmaku::LayoutOptions& layout, double em, double rate, double outline) {
    const double width = layout.frame_width;
    const double cross = *layout.cross_seconds;
    const double pitch = em * (1 + layout.line_spacing) + outline;
    const double band = (layout.area_bottom - layout.area_top) * layout.frame_height;
    const auto rows = static_cast<std::size_t>(std::floor((band - em - outline) / pitch + 1e-9)) + 1;
    const double gap = layout.gap * em;
    struct Last {
        double start = -std::numeric_limits<double>::infinity();
        double width = 0;
        double speed = 1;
    };
    std::vector<Last> last(rows);
    std::vector<std::pair<std::int64_t, std::size_t>> order;
    for (std::size_t i = 0; i < comments.size(); ++i) {
        order.emplace_back(ribbonfall::danmaku::first_frame_at(comments[i].time, rate), i);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const double length = static_cast<double>(ribbonfall::danmaku::first_frame_at(cross, rate)) / rate;
    std::uint64_t placed = 0;
    for (const auto& [frame, i] : order) {
        const double t = static_cast<double>(frame) / rate;
        const double w = metrics.measure(comments[i].text, em).width;
        const double v = (width + w) / length;
        for (Last& row : last) {
            const bool entered = t >= row.start + (row.width + gap) / row.speed - 1e-9;
            const bool never_catches =
                v <= row.speed || t >= row.start + (width + row.width) / row.speed - (width - gap) / v - 1e-9;
            if (entered && never_catches) {
                row = {t, w, v};
                ++placed;
                break;
            }
        }
    }
    return placed;
}

// The same file at one em (45 px: every comment at the standard size of
// 45-point fonts), all scrolling right to left in 6 s: the lanes layout's
// placed count and time, and the greedy reference's count at the same
// geometry.
void BM_LanesAgainstGreedy(benchmark::State& state) {
    ribbonfall::danmaku::DanmakuConfig config =
        import_request(ribbonfall::bench::write_bilibili_file(state.range(0), true));
    config.layout.font_min = config.layout.font_max = 45;
    config.layout.cross_seconds = 6;
    std::vector<ImportedComment> comments = read_comments(state, config);
    for (ImportedComment& comment : comments) {
        comment.size_ratio = 1;
        comment.placement = ribbonfall::import::Placement::Scroll;
    }
    ribbonfall::fonts::FontMetrics metrics(config.layout.font);
    ribbonfall::danmaku::Random random(1);
    ribbonfall::danmaku::Scene scene;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ImportedComment> copy = comments;
        state.ResumeTiming();
        scene = ribbonfall::danmaku::build_imported_scene(config, std::move(copy), random, &metrics);
    }
    const double em = 45 * config.layout.pixels_per_point();
    state.counters["placed"] = static_cast<double>(scene.counts.placed);
    state.counters["greedy_placed"] = static_cast<double>(greedy_placed(
        comments, metrics, config.layout, em, config.frame_rate, 2.0 * config.layout.frame_height / 1080));
}

// range(0) comments within one second, with "overlap": once the band is full
// each comment goes over the row that frees first.
void BM_OverlapInOneSecond(benchmark::State& state) {
    const char* texts[] = {"哈哈哈哈哈哈", "前方高能预警", "this part is so good", "草", "名场面 & 神回"};
    std::vector<ribbonfall::danmaku::Comment> comments(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < comments.size(); ++i) {
        comments[i].text = texts[i % 5];
        comments[i].time = static_cast<double>(i) / static_cast<double>(comments.size());
        comments[i].font_size = static_cast<std::uint32_t>(50 + i % 3 * 15);
    }
    ribbonfall::danmaku::LayoutOptions layout;
    layout.mode = ribbonfall::danmaku::LayoutMode::Lanes;
    ribbonfall::fonts::FontMetrics metrics(layout.font);
    ribbonfall::danmaku::Scene scene;
    for (auto _ : state) {
        scene = ribbonfall::danmaku::place_in_lanes(comments, layout, 50, 60, ribbonfall::danmaku::Overflow::Overlap,
                                                    true, metrics);
    }
    state.counters["placed"] = static_cast<double>(scene.counts.placed);
}

}  // namespace

BENCHMARK(BM_LanesImport)
    ->ArgName("comments")
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_LanesAgainstGreedy)
    ->ArgName("comments")
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_OverlapInOneSecond)->ArgName("comments")->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
