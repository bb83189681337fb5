// The lanes layout alone on imported comment files: placing time and placed
// counts. The file is read once, outside the timing; each run places a copy.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bilibili_file.hpp"
#include "danmaku/generator.hpp"
#include "fonts/font_metrics.hpp"

namespace {

namespace fs = std::filesystem;
using ribbonfall::import::ImportedComment;

// An import request as `ribbonfall generate --import FILE` makes it: lanes, drop.
danmaku::DanmakuConfig import_request(const fs::path& comments) {
    danmaku::DanmakuConfig config;
    config.output_path = "/dev/null";
    config.outside_stroke_enabled = true;
    config.frame_rate = 50;
    config.open_ended = true;
    config.layout.mode = danmaku::LayoutMode::Lanes;
    config.layout.overflow = danmaku::Overflow::Drop;
    config.import = danmaku::ImportSource{comments.string(), {}, {}, {}};
    return config;
}

std::vector<ImportedComment> read_comments(benchmark::State& state, const danmaku::DanmakuConfig& config) {
    auto read = danmaku::read_import(*config.import);
    fs::remove(config.import->path);
    if (!read) {
        state.SkipWithError(read.error().display().c_str());
        return {};
    }
    return std::move(read.value().comments);
}

// range(0) comments over an hour at the default geometry.
void BM_LanesImport(benchmark::State& state) {
    const danmaku::DanmakuConfig config = import_request(ribbonfall::bench::write_bilibili_file(state.range(0), true));
    const std::vector<ImportedComment> comments = read_comments(state, config);
    ribbonfall::fonts::FontMetrics metrics(config.layout.font);
    danmaku::Random random(1);
    danmaku::Scene scene;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ImportedComment> copy = comments;
        state.ResumeTiming();
        scene = danmaku::build_imported_scene(config, std::move(copy), random, &metrics);
    }
    state.counters["placed"] = static_cast<double>(scene.counts.placed);
    state.counters["dropped"] = static_cast<double>(scene.counts.dropped);
}

}  // namespace

BENCHMARK(BM_LanesImport)
    ->ArgName("comments")
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_MAIN();
