// Reading large comment files (Bilibili XML, Bilibili protobuf segments,
// YouTube live chat): time and peak memory. The file is
// written to a temporary folder first, line by line, so writing it does not
// add to the peak. Run one size per process for a peak of that size alone:
//   import_bench --benchmark_filter='BM_ReadBilibili/comments:1000000/shuffled:1'
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bilibili_file.hpp"
#include "import/comments.hpp"
#include "import/filters.hpp"
#include "support/protobuf_bytes.hpp"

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

// Segments of 6,000 comments as the API serves them, one after another, with
// the fields the API fills.
fs::path write_protobuf_file(std::int64_t comments) {
    const fs::path path = fs::temp_directory_path() / ("import-bench-" + std::to_string(::getpid()) + ".pb");
    std::ofstream out(path, std::ios::binary);
    using ribbonfall::testing::protobuf::bytes_field;
    using ribbonfall::testing::protobuf::number_field;
    for (std::int64_t i = 0; i < comments; ++i) {
        const auto n = static_cast<std::uint64_t>(i);
        const std::string elem = number_field(1, 1400000000000000000 + n) + number_field(2, n * 3 % 3'600'000) +
                                 number_field(3, n % 7 == 0 ? 5 : 1) + number_field(4, 25) + number_field(5, 16777215) +
                                 bytes_field(6, "5e1a2b3c") + bytes_field(7, "弹幕评论 comment " + std::to_string(n)) +
                                 number_field(8, 1717200000 + n) + number_field(9, n % 10 + 1) +
                                 bytes_field(12, std::to_string(n));
        out << bytes_field(1, elem);
        if (i % 6000 == 5999) out << number_field(2, 0);
    }
    return path;
}

// yt-dlp's live_chat.json: one replay action per line, one in ten a paid message.
fs::path write_live_chat_file(std::int64_t comments) {
    const fs::path path = fs::temp_directory_path() / ("import-bench-" + std::to_string(::getpid()) + ".json");
    std::ofstream out(path, std::ios::binary);
    for (std::int64_t i = 0; i < comments; ++i) {
        const std::string renderer = i % 10 == 0 ? "liveChatPaidMessageRenderer" : "liveChatTextMessageRenderer";
        out << R"({"clickTrackingParams":"CAEQl98BIhMI","replayChatItemAction":{"actions":[{"clickTrackingParams":)"
            << R"("CAEQl98BIhMI","addChatItemAction":{"item":{")" << renderer
            << R"(":{"message":{"runs":[{"text":"chat message )" << i
            << R"( "},{"emoji":{"emojiId":"👋","shortcuts":[":waving_hand:"],"searchTerms":["wave"]}}]},)"
            << R"("authorName":{"simpleText":"viewer )" << i % 5000
            << R"("},"purchaseAmountText":{"simpleText":"$5.00"},"timestampUsec":"1717200000000000",)"
            << R"("id":"ChwKGkNJ)" << i << R"("}},"clientId":"CJ)" << i << R"("}}],"videoOffsetTimeMsec":")" << (i * 3)
            << "\"}}\n";
    }
    return path;
}

// Reads the file write(comments) makes, as BM_ReadBilibili does.
template <fs::path (*Write)(std::int64_t)>
void BM_ReadGenerated(benchmark::State& state) {
    const fs::path path = Write(state.range(0));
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
BENCHMARK(BM_ReadGenerated<write_protobuf_file>)
    ->Name("BM_ReadProtobuf")
    ->ArgName("comments")
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadGenerated<write_live_chat_file>)
    ->Name("BM_ReadLiveChat")
    ->ArgName("comments")
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FilterBilibili)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
