// Every file format written from one scene of 100,000 titles, beside the
// OpenTimelineIO writer: time per title, bytes per title, and how much the
// process's resident memory grew while writing (the writers stream, so it
// stays at the sink's buffer whatever the output's size).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "danmaku/targets.hpp"

namespace {

// Takes the text and keeps only its length, as a file would take it.
class CountingSink final : public ribbonfall::danmaku::text_form::Sink {
public:
    CountingSink() : Sink(chunk_, sizeof chunk_) {}
    std::size_t bytes() {
        flush();
        return bytes_;
    }

private:
    void drain() override {
        bytes_ += length_;
        length_ = 0;
    }
    char chunk_[64 * 1024];
    std::size_t bytes_ = 0;
};

double resident_mb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key + ":")) return std::stod(line.substr(key.size() + 1)) / 1024.0;
    }
    return -1;
}

// Comments of the usual lengths, scrolling and fixed, on packed tracks.
ribbonfall::danmaku::Scene scene_of(std::size_t count) {
    const char* texts[] = {"666", "前方高能", "哈哈哈哈哈哈哈哈", "this is the remastered version?", "好耶 👍"};
    ribbonfall::danmaku::Scene scene;
    scene.frame_rate = 50;
    scene.font_family = "Noto Sans CJK SC";
    scene.titles.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        ribbonfall::danmaku::PlacedTitle title;
        title.text = texts[i % 5];
        title.start_frame = static_cast<std::int64_t>(i) * 3;
        title.duration_frames = 250;
        title.kind = i % 10 == 9 ? ribbonfall::danmaku::TitleKind::Top : ribbonfall::danmaku::TitleKind::Scrolling;
        title.font_size = 50 + static_cast<std::uint32_t>(i % 31);
        title.colour = i % 3 == 0 ? "#ffe066" : "#ffffff";
        title.pan_entry = 0.6;
        title.pan_exit = title.moves() ? -0.6 : 0.6;
        title.tilt = 0.4 - static_cast<double>(i % 20) * 0.03;
        title.track = i % 84;
        scene.titles.push_back(std::move(title));
    }
    std::stable_sort(scene.titles.begin(), scene.titles.end(),
                     [](const auto& a, const auto& b) { return a.track < b.track; });
    scene.track_count = 84;
    return scene;
}

void BM_Write(benchmark::State& state) {
    const auto format = static_cast<ribbonfall::danmaku::OutputFormat>(state.range(0));
    const ribbonfall::danmaku::Scene scene = scene_of(100'000);
    ribbonfall::danmaku::TargetSettings settings;
    settings.frames = 300'000 + 250;
    std::size_t bytes = 0;
    const double before = resident_mb("VmRSS");
    double grown = 0;
    for (auto _ : state) {
        CountingSink sink;
        ribbonfall::danmaku::write_target(format, scene, settings, sink);
        bytes = sink.bytes();
        grown = std::max(grown, resident_mb("VmHWM") - before);
    }
    state.SetLabel(std::string(ribbonfall::danmaku::output_format_name(format)));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(scene.titles.size()));
    state.counters["bytes_per_title"] = static_cast<double>(bytes) / static_cast<double>(scene.titles.size());
    state.counters["output_mb"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_growth_mb"] = grown;
}
BENCHMARK(BM_Write)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
