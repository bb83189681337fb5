// Reading large comment files (Bilibili XML, Bilibili protobuf segments and
// their JSON dumps, NicoNico JSON, YouTube live chat, Twitch chat,
// DanDanPlay): time and peak memory. The file is
// written to a temporary folder first, line by line, so writing it does not
// add to the peak. Run one size per process for a peak of that size alone:
//   import_bench --benchmark_filter='BM_ReadBilibili/comments:1000000/shuffled:1'
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bilibili_file.hpp"
#include "import/comments.hpp"
#include "import/filters.hpp"
#include "support/protobuf_bytes.hpp"

namespace {

namespace fs = std::filesystem;
using ribbonfall::bench::write_bilibili_file;

// In MB (10^6 bytes), as the file and the comments are counted: ru_maxrss is in KiB.
double peak_rss_mb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;
}

// What the comments take on the heap: the vector and each string too long to
// sit inside its std::string (allocator overhead not counted).
double comments_mb(const std::vector<ribbonfall::import::ImportedComment>& comments) {
    constexpr std::size_t inline_capacity = std::string().capacity();
    const auto outside = [&](const std::string& s) { return s.capacity() > inline_capacity ? s.capacity() + 1 : 0; };
    std::size_t bytes = comments.capacity() * sizeof(ribbonfall::import::ImportedComment);
    for (const auto& c : comments) bytes += outside(c.text) + outside(c.colour) + outside(c.sender);
    return static_cast<double>(bytes) / 1e6;
}

// Reads the file at `path` in every iteration, reports its size, the
// comments' size and the peak memory, and removes it.
void read_file_of(benchmark::State& state, const fs::path& path) {
    const double rss_before = peak_rss_mb();
    std::uint64_t kept = 0;
    double held = 0;
    for (auto _ : state) {
        auto result = ribbonfall::import::read_comments(path);
        if (!result) {
            state.SkipWithError(result.error().display().c_str());
            break;
        }
        kept = result.value().counts.kept;
        held = comments_mb(result.value().comments);
        benchmark::DoNotOptimize(result.value().comments.data());
    }
    const auto bytes = static_cast<std::int64_t>(fs::file_size(path));
    state.SetBytesProcessed(bytes * state.iterations());
    state.counters["comments_kept"] = static_cast<double>(kept);
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["comments_MB"] = held;
    state.counters["peak_RSS_MB"] = peak_rss_mb();
    state.counters["peak_RSS_before_MB"] = rss_before;
    fs::remove(path);
}

void BM_ReadBilibili(benchmark::State& state) {
    read_file_of(state, write_bilibili_file(state.range(0), state.range(1) != 0));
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

// A JSON file of `comments` objects between `head` and `tail`, one a line,
// each written by comment(out, i).
template <typename Comment>
fs::path write_json_file(std::int64_t comments, std::string_view head, std::string_view tail, Comment comment) {
    const fs::path path = fs::temp_directory_path() / ("import-bench-" + std::to_string(::getpid()) + ".json");
    std::ofstream out(path, std::ios::binary);
    out << head;
    for (std::int64_t i = 0; i < comments; ++i) {
        if (i > 0) out << ",\n";
        comment(out, i);
    }
    out << tail;
    return path;
}

// Bilibili's segments dumped as JSON with the protobuf field names (64-bit numbers as strings).
fs::path write_bilibili_json_file(std::int64_t comments) {
    return write_json_file(comments, "{\"elems\":[\n", "\n]}\n", [](std::ostream& out, std::int64_t i) {
        out << R"({"id":")" << 1400000000000000000 + i << R"(","progress":)" << i * 3 % 3'600'000 << R"(,"mode":)"
            << (i % 7 == 0 ? 5 : 1) << R"(,"fontsize":25,"color":16777215,"midHash":"5e1a2b3c",)"
            << R"("content":"弹幕评论 comment )" << i << R"(","ctime":")" << 1717200000 + i << R"(","weight":)"
            << i % 10 + 1 << R"(,"idStr":")" << i << R"("})";
    });
}

// NicoNico's v1 answer: one thread holding every comment.
fs::path write_nicojson_file(std::int64_t comments) {
    return write_json_file(comments,
                           R"({"meta":{"status":200},"data":{"threads":[{"id":"1","fork":"main","comments":[)"
                           "\n",
                           "\n]}]}}\n", [](std::ostream& out, std::int64_t i) {
                               out << R"({"id":")" << i << R"(","no":)" << i << R"(,"vposMs":)" << i * 3
                                   << R"(,"body":"コメント )" << i << R"(","commands":[)"
                                   << (i % 5 == 0 ? R"("ue","big","red")" : R"("184")") << R"(],"userId":"u)"
                                   << i % 5000 << R"(","isPremium":false,"score":0,)"
                                   << R"("postedAt":"2024-06-01T12:00:00+09:00","nicoruCount":0,"source":"leaf"})";
                           });
}

// A Twitch chat download: one sender in three without a colour.
fs::path write_twitch_file(std::int64_t comments) {
    return write_json_file(
        comments,
        R"({"streamer":{"name":"s","id":1},"video":{"title":"t","id":"2","start":0,"end":0},"comments":[)"
        "\n",
        "\n]}\n", [](std::ostream& out, std::int64_t i) {
            out << R"({"_id":"c)" << i << R"(","content_offset_seconds":)" << static_cast<double>(i) * 0.003
                << R"(,"commenter":{"display_name":"viewer)" << i % 5000 << R"(","_id":")" << i % 5000
                << R"("},"message":{"body":"chat message )" << i << R"(","fragments":[{"text":"chat message )" << i
                << R"(","emoticon":null}],"user_color":)" << (i % 3 == 0 ? "null" : R"("#1E90FF")") << "}}";
        });
}

// DanDanPlay's comment answer.
fs::path write_dandanplay_file(std::int64_t comments) {
    return write_json_file(comments, "{\"count\":" + std::to_string(comments) + ",\"comments\":[\n", "\n]}\n",
                           [](std::ostream& out, std::int64_t i) {
                               out << R"({"cid":)" << i << R"(,"p":")" << static_cast<double>(i) * 0.003 << ","
                                   << (i % 7 == 0 ? 5 : 1) << ",16777215,[BiliBili]" << i % 5000 << R"(","m":"弹幕 )"
                                   << i << R"("})";
                           });
}

// Reads the file write(comments) makes, as BM_ReadBilibili does.
template <fs::path (*Write)(std::int64_t)>
void BM_ReadGenerated(benchmark::State& state) {
    read_file_of(state, Write(state.range(0)));
}

void BM_FilterBilibili(benchmark::State& state) {
    const fs::path path = write_bilibili_file(state.range(0), true);
    auto read = ribbonfall::import::read_comments(path);
    fs::remove(path);
    if (!read) {
        state.SkipWithError(read.error().display().c_str());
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
        if (!applied) state.SkipWithError(applied.error().display().c_str());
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
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadGenerated<write_bilibili_json_file>)
    ->Name("BM_ReadBilibiliJson")
    ->ArgName("comments")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadGenerated<write_nicojson_file>)
    ->Name("BM_ReadNicoJson")
    ->ArgName("comments")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadGenerated<write_twitch_file>)
    ->Name("BM_ReadTwitch")
    ->ArgName("comments")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadGenerated<write_dandanplay_file>)
    ->Name("BM_ReadDanDanPlay")
    ->ArgName("comments")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(2'700'000)  // a file of 200 MB
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FilterBilibili)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
