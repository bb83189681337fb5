// The whole path of one request: schedule, build, serialise, write.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "danmaku/generator.hpp"

namespace {

ribbonfall::danmaku::DanmakuConfig request(std::uint64_t count, const std::string& path) {
    ribbonfall::danmaku::DanmakuConfig config;
    config.output_path = path;
    config.total_danmaku = count;
    config.colorful_ratio = 0.3;
    config.outside_stroke_enabled = true;
    config.duration_seconds = 600;
    config.frame_rate = 50;
    config.level1_texts = {"前方高能！", "This is the moment"};
    config.level2_texts = {"哈哈哈哈哈"};
    config.level3_texts = {"今天天气真好", "666", "太好看了吧", "so good", "前排围观 \"quoted\""};
    return config;
}

void BM_Generate(benchmark::State& state) {
    const auto count = static_cast<std::uint64_t>(state.range(0));
    const std::string path =
        (std::filesystem::temp_directory_path() / ("ribbonfall-bench-" + std::to_string(::getpid()) + ".otio"))
            .string();
    const auto config = request(count, path);
    ribbonfall::danmaku::Random random(42);
    for (auto _ : state) {
        auto outcome = ribbonfall::danmaku::generate_otio_file(config, random);
        // Each iteration writes the whole file at `path` again, and all iterations share one
        // Random seeded with 42, so later runs continue its sequence rather than repeat the first
        // run's draws.
        if (!outcome) state.SkipWithError(outcome.error().display().c_str());
    }
    // The size is read from the file the last iteration left behind, and bytes processed counts
    // that size once per iteration.
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
    state.SetBytesProcessed(bytes * state.iterations());
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in KiB, so this gives MiB; it is the peak of the whole process, so a
    // smaller size run after a larger one reports the larger one's peak.
    state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::filesystem::remove(path);
}

}  // namespace

// Real time is reported, so time spent waiting on the file write counts.
BENCHMARK(BM_Generate)->Arg(200)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
