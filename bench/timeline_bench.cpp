// Whole requests that write a timeline: a large imported comment file, and the
// lanes layout against the random one for the same drawn request.
//
// Peak memory (getrusage's ru_maxrss) is the process's, so run one benchmark
// per process for a figure of that size alone, e.g.
//   timeline_bench --benchmark_filter='BM_ImportAndWrite/comments:1000000'
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bilibili_file.hpp"
#include "danmaku/file_output.hpp"
#include "danmaku/generator.hpp"
#include "danmaku/timeline_writer.hpp"
#include "fonts/font_metrics.hpp"

namespace {

namespace fs = std::filesystem;

double peak_rss_mb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The kernel's own peak (VmHWM) and current (VmRSS) resident sizes, in MB.
double status_mb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key + ":")) return std::stod(line.substr(key.size() + 1)) / 1024.0;
    }
    return -1;
}

// Sets the kernel's peak resident size back to the current one; false where not allowed.
bool reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

fs::path temp_file(const std::string& name) {
    return fs::temp_directory_path() / ("ribbonfall-timeline-bench-" + std::to_string(::getpid()) + "-" + name);
}

// An import request as `ribbonfall generate --import FILE --tracks packed` makes it: lanes, drop.
ribbonfall::danmaku::DanmakuConfig import_request(const fs::path& comments, const fs::path& output) {
    ribbonfall::danmaku::DanmakuConfig config;
    config.output_path = output.string();
    config.outside_stroke_enabled = true;
    config.frame_rate = 50;
    config.open_ended = true;
    config.layout.mode = ribbonfall::danmaku::LayoutMode::Lanes;
    config.layout.overflow = ribbonfall::danmaku::Overflow::Drop;
    config.layout.tracks = ribbonfall::danmaku::TrackPacking::Packed;
    config.import.emplace().path = comments.string();
    return config;
}

// Reads, filters, places and writes a generated Bilibili file of range(0)
// comments over an hour.
void BM_ImportAndWrite(benchmark::State& state) {
    const fs::path comments = ribbonfall::bench::write_bilibili_file(state.range(0), true);
    const fs::path output = temp_file("import.otio");
    const ribbonfall::danmaku::DanmakuConfig config = import_request(comments, output);
    ribbonfall::fonts::FontMetrics metrics(config.layout.font);
    ribbonfall::danmaku::Random random(1);
    ribbonfall::danmaku::Generated generated;
    for (auto _ : state) {
        auto outcome = ribbonfall::danmaku::generate_otio_file(config, random, &metrics);
        if (!outcome) {
            state.SkipWithError(outcome.error().display().c_str());
            break;
        }
        generated = outcome.value();
    }
    const double file_mb = fs::exists(output) ? static_cast<double>(fs::file_size(output)) / 1e6 : 0;
    state.counters["file_MB"] = file_mb;
    state.counters["comments_kept"] = static_cast<double>(generated.imported ? generated.imported->kept : 0);
    state.counters["titles_placed"] = static_cast<double>(generated.counts.placed);
    state.counters["dropped"] = static_cast<double>(generated.counts.dropped);
    state.counters["tracks"] = static_cast<double>(generated.tracks);
    state.counters["peak_RSS_MB"] = peak_rss_mb();
    fs::remove(comments);
    fs::remove(output);
}

// The same file's scene built once; then only the writing, with the peak
// resident size set back before it: how much memory the writing itself adds,
// against the size of the file it writes.
void BM_WritePeakGrowth(benchmark::State& state) {
    const fs::path comments = ribbonfall::bench::write_bilibili_file(state.range(0), true);
    const fs::path output = temp_file("written.otio");
    ribbonfall::danmaku::DanmakuConfig config = import_request(comments, output);
    ribbonfall::fonts::FontMetrics metrics(config.layout.font);
    ribbonfall::danmaku::Random random(1);
    auto read = ribbonfall::danmaku::read_import(*config.import);
    fs::remove(comments);
    if (!read) {
        state.SkipWithError(read.error().display().c_str());
        return;
    }
    const ribbonfall::danmaku::Scene scene =
        ribbonfall::danmaku::build_imported_scene(config, std::move(read.value().comments), random, &metrics);
    const bool reset = reset_peak();
    const double before = status_mb("VmRSS");
    for (auto _ : state) {
        auto file = ribbonfall::danmaku::OutputFile::open(config.output_path);
        if (!file) {
            state.SkipWithError(file.error().display().c_str());
            break;
        }
        ribbonfall::danmaku::write_timeline(scene, file.value()->sink());
        if (const ribbonfall::Status committed = file.value()->commit(); !committed) {
            state.SkipWithError(committed.error().display().c_str());
        }
    }
    const double file_mb = static_cast<double>(fs::file_size(output)) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(file_mb * 1e6) * state.iterations());
    state.counters["file_MB"] = file_mb;
    state.counters["titles"] = static_cast<double>(scene.titles.size());
    // -1 where the peak could not be set back.
    state.counters["peak_growth_while_writing_MB"] = reset ? status_mb("VmHWM") - before : -1;
    fs::remove(output);
}

// A drawn request of range(0) comments over five hours, so that lanes have room
// for them: range(1) 1 for lanes (measured with the installed fonts), 0 for
// the random layout. Written to /dev/null, so only the work is timed.
void BM_DrawnLayout(benchmark::State& state) {
    ribbonfall::danmaku::DanmakuConfig config;
    config.output_path = "/dev/null";
    config.total_danmaku = static_cast<std::uint64_t>(state.range(0));
    config.colorful_ratio = 0.3;
    config.outside_stroke_enabled = true;
    config.duration_seconds = 5 * 3600;
    config.frame_rate = 50;
    config.level1_texts = {"前方高能！", "This is the moment"};
    config.level2_texts = {"哈哈哈哈哈"};
    config.level3_texts = {"今天天气真好", "666", "太好看了吧", "so good", "前排围观 \"quoted\""};
    const bool lanes = state.range(1) != 0;
    config.layout.mode = lanes ? ribbonfall::danmaku::LayoutMode::Lanes : ribbonfall::danmaku::LayoutMode::Random;
    ribbonfall::fonts::FontMetrics metrics(config.layout.font);
    metrics.measure("前方高能！", 50);  // fonts loaded outside the timing
    ribbonfall::danmaku::Random random(42);
    ribbonfall::danmaku::Generated generated;
    for (auto _ : state) {
        auto outcome = ribbonfall::danmaku::generate_otio_file(config, random, lanes ? &metrics : nullptr);
        if (!outcome) {
            state.SkipWithError(outcome.error().display().c_str());
            break;
        }
        generated = outcome.value();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["placed"] = static_cast<double>(generated.counts.placed);
    state.counters["delayed"] = static_cast<double>(generated.counts.delayed);
    state.counters["dropped"] = static_cast<double>(generated.counts.dropped);
    state.counters["peak_RSS_MB"] = peak_rss_mb();
}

}  // namespace

BENCHMARK(BM_ImportAndWrite)
    ->ArgName("comments")
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_WritePeakGrowth)
    ->ArgName("comments")
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_DrawnLayout)
    ->ArgNames({"comments", "lanes"})
    ->ArgsProduct({{100'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
