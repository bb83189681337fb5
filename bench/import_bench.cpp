// Reading a large Bilibili comment file: time and peak memory. The file is
// written to a temporary folder first, line by line, so writing it does not
// add to the peak. Run one size per process for a peak of that size alone:
//   import_bench --benchmark_filter='BM_ReadBilibili/comments:1000000/shuffled:1'
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "import/comments.hpp"
#include "import/filters.hpp"

namespace {

namespace fs = std::filesystem;

// count comments over an hour: mixed scripts, placements, sizes and colours,
// with a few scripted, empty and gift lines as in real files. Recordings are
// in time order; files saved from a video page are not (shuffled).
fs::path write_bilibili_file(std::int64_t count, bool shuffled) {
    const fs::path path =
        fs::temp_directory_path() / ("ribbonfall-import-bench-" + std::to_string(::getpid()) + ".xml");
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<i>\n<chatserver>chat.bilibili.com</chatserver>\n"
           "<chatid>1</chatid>\n<maxlimit>"
        << count << "</maxlimit>\n<source>k-v</source>\n";
    const std::array<std::string_view, 8> texts = {
        "哈哈哈哈哈哈", "前方高能预警",      "this part is so good",          "草",
        "きたああああ", "名场面 &amp; 神回", "who else is watching in 2024?", "字幕组辛苦了！"};
    const std::array<int, 6> modes = {1, 1, 1, 5, 4, 6};
    const std::array<int, 3> sizes = {25, 18, 36};
    const std::array<long, 4> colours = {16777215, 16711680, 65280, 16776960};
    char p[160];
    for (std::int64_t i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const std::size_t slot = shuffled ? k * 7919 % static_cast<std::size_t>(count) : k;
        const double time = static_cast<double>(slot) * 3600.0 / static_cast<double>(count);
        if (k % 997 == 0) {
            out << "<gift ts=\"" << time << "\" giftname=\"flower\" giftcount=\"1\" uid=\"1\" user=\"fan\"/>\n";
            continue;
        }
        const int mode = k % 1009 == 0 ? 7 : modes[k % modes.size()];
        std::snprintf(p, sizeof p, "%.3f,%d,%d,%ld,%lld,0,%08zx,%lld,10", time, mode, sizes[k % sizes.size()],
                      colours[k % colours.size()], 1700000000LL + static_cast<long long>(i),
                      k * 2654435761u % 0xFFFFFFFF, 90000000000000000LL + static_cast<long long>(i));
        out << "<d p=\"" << p << "\">" << (k % 1013 == 0 ? "  " : texts[k % texts.size()]) << "</d>\n";
    }
    out << "</i>\n";
    return path;
}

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
