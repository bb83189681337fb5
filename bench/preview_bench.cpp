// The native half of opening the preview: a request's scene answered as JSON
// and turned into the text the page receives.
#include <benchmark/benchmark.h>

#include "commands/commands.hpp"
#include "text/json_text.hpp"

namespace {

// The seed of 42 fixes the scene, so every iteration answers the same request.
nlohmann::json request(std::int64_t count) {
    return {{"output_path", ""},
            {"total_danmaku", count},
            {"colorful_ratio", 0.3},
            {"outside_stroke_enabled", true},
            {"duration_seconds", 600},
            {"frame_rate", 50},
            {"level1_texts", {"前方高能！", "This is the moment"}},
            {"level2_texts", {"哈哈哈哈哈"}},
            {"level3_texts", {"今天天气真好", "666", "太好看了吧", "so good"}},
            {"seed", 42}};
}

void BM_PreviewAnswer(benchmark::State& state) {
    const nlohmann::json args = {{"config", request(state.range(0))}};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const ribbonfall::commands::Reply reply = ribbonfall::commands::preview_danmaku(args);
        if (!reply.ok) state.SkipWithError("refused");
        // The answer's size comes from the ready text when the reply carries one, otherwise from
        // dumping its JSON value, so either way it is the text the page would receive.
        bytes = reply.json_text ? reply.json_text->size() : ribbonfall::text::dump_json(reply.value).size();
        benchmark::DoNotOptimize(bytes);
    }
    // Only the last iteration's size is reported, in MB of 10^6 bytes.
    state.counters["answer_MB"] = static_cast<double>(bytes) / 1e6;
}

}  // namespace

BENCHMARK(BM_PreviewAnswer)->Arg(200)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
