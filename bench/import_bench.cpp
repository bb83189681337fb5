// Reading a large Bilibili comment file: time and peak memory. The file is
// written to a temporary folder first, line by line, so writing it does not
// add to the peak. Run one size per process for a peak of that size alone:
//   import_bench --benchmark_filter='BM_ReadBilibili/comments:1000000/shuffled:1'
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bilibili_file.hpp"
#include "import/comments.hpp"
#include "import/filters.hpp"

namespace {

namespace fs = std::filesystem;
using ribbonfall::bench::write_bilibili_file;

double peak_rss_mb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ReadBilibili(benchmark::State& state) {
    const fs::path path = write_bilibili_file(state.range(0), state.range(1) != 0);
    const double rss_before = peak_rss_mb();
    std::uint64_t kept = 0;
    for (auto _ : state) {
        auto result = ribbonfall::import::read_comments(path);
        if (!result) {
            state.SkipWithError(result.error().c_str());
            break;
        }
        kept = result.value().counts.kept;
        benchmark::DoNotOptimize(result.value().comments.data());
    }
    const auto bytes = static_cast<std::int64_t>(fs::file_size(path));
    state.SetBytesProcessed(bytes * state.iterations());
    state.counters["comments_kept"] = static_cast<double>(kept);
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_RSS_MB"] = peak_rss_mb();
    state.counters["peak_RSS_before_MB"] = rss_before;
    fs::remove(path);
}

void BM_FilterBilibili(benchmark::State& state) {
    const fs::path path = write_bilibili_file(state.range(0), true);
    auto read = ribbonfall::import::read_comments(path);
    fs::remove(path);
    if (!read) {
        state.SkipWithError(read.error().c_str());
        return;
    }
    ribbonfall::import::ImportFilters filters;
    filters.offset = -10;
    filters.range = {{0, 3000}};
    filters.block = {"2024", "/^草+$/", "/高能/"};
    filters.merge_seconds = 5;
    filters.merge_count_suffix = true;
    filters.max_per_second = 100;
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = read.value();
        state.ResumeTiming();
        auto applied = ribbonfall::import::apply_filters(copy, filters);
        if (!applied) state.SkipWithError(applied.error().c_str());
        benchmark::DoNotOptimize(copy.comments.data());
    }
}

}  // namespace

BENCHMARK(BM_ReadBilibili)
    ->ArgNames({"comments", "shuffled"})
    ->ArgsProduct({{100'000, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FilterBilibili)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
