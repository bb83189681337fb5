// Measuring comment texts: loading the fonts, the first sight of each distinct
// text (shaping) and the repeats that a long comment list is mostly made of.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "fonts/font_metrics.hpp"

namespace {

constexpr double pixel_size = 50;
const std::string family = "OPPO Sans 4.0";  // the program's default, measured with the stand-in here

// Short comments of the usual kinds: CJK, Latin, digits, emoji and mixes.
std::vector<std::string> distinct_texts(std::size_t count) {
    const std::vector<std::string> pieces = {"前方高能", "哈哈哈", "太好看了吧", "so good", "666", "😀",
                                             "🇨🇳",       "awsl",   "泪目",       "！",      "?",   "弹幕"};
    std::vector<std::string> texts;
    texts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        texts.push_back(pieces[i % pieces.size()] + pieces[(i / pieces.size()) % pieces.size()] + std::to_string(i));
    }
    return texts;
}

void BM_FirstMeasure(benchmark::State& state) {
    for (auto _ : state) {
        ribbonfall::fonts::FontMetrics metrics(family);
        benchmark::DoNotOptimize(metrics.measure("前方高能 so good 😀", pixel_size));
    }
}
BENCHMARK(BM_FirstMeasure)->Unit(benchmark::kMillisecond);

void BM_MeasureDistinctTexts(benchmark::State& state) {
    const std::vector<std::string> texts = distinct_texts(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ribbonfall::fonts::FontMetrics metrics(family);
        metrics.measure("前方高能 so good 😀", pixel_size);  // fonts loaded outside the timing
        state.ResumeTiming();
        for (const std::string& text : texts) benchmark::DoNotOptimize(metrics.measure(text, pixel_size));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MeasureDistinctTexts)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_CachedLookups(benchmark::State& state) {
    const std::vector<std::string> texts = distinct_texts(1000);
    ribbonfall::fonts::FontMetrics metrics(family);
    for (const std::string& text : texts) metrics.measure(text, pixel_size);
    const auto lookups = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        for (std::size_t i = 0; i < lookups; ++i) {
            benchmark::DoNotOptimize(metrics.measure(texts[(i * 7919) % texts.size()], pixel_size));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CachedLookups)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
