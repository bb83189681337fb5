#pragma once
// A generated Bilibili comment file for the benchmarks, written line by line
// so that writing it does not add to a benchmark's peak memory.

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace ribbonfall::bench {

// count comments over an hour: mixed scripts, placements, sizes and colours,
// with a few scripted, empty and gift lines as in real files. Recordings are
// in time order; files saved from a video page are not (shuffled).
inline std::filesystem::path write_bilibili_file(std::int64_t count, bool shuffled) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("ribbonfall-import-bench-" + std::to_string(::getpid()) + ".xml");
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

}  // namespace ribbonfall::bench
