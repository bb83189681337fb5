// The overlay video: what drawing the titles adds to encoding alone, frames
// per second for each format at 1080p and 4K, and peak memory.
//
// Each render runs in a child process so that its peak memory (wait4's
// ru_maxrss) is its own. The peer of a render is the same frames encoded
// with no titles: the same encoder, settings and pipeline, so the difference
// is the drawing and compositing. Times are processor seconds (user + system)
// as well as wall seconds: on a shared machine the first are the steadier.
//
// At the end, the render table: each format's fps at 1080p and peak memory
// at 4K beside the last run's (kept in render_bench.last beside the
// program), and WebM's fps as a share of ProRes's in this run.
//
//   render_bench [SECONDS_AT_1080P [SECONDS_AT_4K [FORMAT...]]]   (defaults: 8 1, all formats)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "commands/commands.hpp"
#include "render/renderer.hpp"

namespace {

namespace fs = std::filesystem;
using ribbonfall::render::VideoFormat;

std::vector<std::string> lines_of(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// The page's default request (200 comments, 50 fps, 30 % coloured, outline)
// with the example comments.
nlohmann::json default_request(const fs::path& output, double seconds, int width, int height) {
    const fs::path examples = RIBBONFALL_SOURCE_DIR "/examples";
    return {{"output_path", output.string()},
            {"total_danmaku", 200},
            {"colorful_ratio", 0.3},
            {"outside_stroke_enabled", true},
            {"duration_seconds", seconds},
            {"frame_rate", 50},
            {"level1_texts", lines_of(examples / "level1.txt")},
            {"level2_texts", lines_of(examples / "level2.txt")},
            {"level3_texts", lines_of(examples / "level3.txt")},
            {"seed", 7},
            {"layout", {{"frame", {width, height}}}}};
}

struct Measured {
    bool ok = false;
    std::int64_t frames = 0;
    double wall = 0;       // seconds
    double processor = 0;  // user + system seconds
    double peak_mb = 0;
};

// Renders in a child process; `titles` false encodes the same frames empty.
Measured measure(VideoFormat format, double seconds, int width, int height, bool titles, const fs::path& work) {
    const fs::path output = work / (format == VideoFormat::Png ? "frames" : "video");
    fs::remove_all(output);
    int report[2];
    if (::pipe(report) != 0) return {};
    const auto began = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        auto prepared =
            ribbonfall::commands::request_scene(default_request(output, seconds, width, height), "render_video", {});
        std::int64_t frames = -1;
        if (prepared) {
            ribbonfall::commands::RequestScene& request = prepared.value();
            if (!titles) request.scene.titles.clear();
            ribbonfall::render::RenderJob job;
            job.scene = &request.scene;
            job.pixels_per_point = request.config.layout.pixels_per_point();
            job.frames = request.frames;
            job.rate = ribbonfall::render::exact_frame_rate(request.config.frame_rate);
            job.format = format;
            job.output_path = output.string();
            ribbonfall::danmaku::RunControl control;
            auto rendered = ribbonfall::render::render_video(job, control);
            if (rendered)
                frames = rendered.value().frames;
            else
                std::fprintf(stderr, "%s\n", rendered.error().display().c_str());
        }
        if (::write(report[1], &frames, sizeof frames) != sizeof frames) _exit(2);
        _exit(frames > 0 ? 0 : 1);
    }
    ::close(report[1]);
    Measured result;
    if (::read(report[0], &result.frames, sizeof result.frames) != sizeof result.frames) result.frames = -1;
    ::close(report[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    result.processor = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && result.frames > 0;
    fs::remove_all(output);
    return result;
}

// A format's line of the render table: fps at 1080p, peak MB at 4K (0: not measured).
struct TableLine {
    double fps_1080 = 0;
    double peak_4k = 0;
};
// In the order measured.
using Table = std::vector<std::pair<std::string, TableLine>>;

TableLine& line_of(Table& table, const std::string& name) {
    for (auto& [known, line] : table) {
        if (known == name) return line;
    }
    return table.emplace_back(name, TableLine{}).second;
}

const TableLine* find_line(const Table& table, const std::string& name) {
    for (const auto& [known, line] : table) {
        if (known == name) return &line;
    }
    return nullptr;
}

Table read_table(const fs::path& path) {
    Table table;
    std::error_code error;
    if (fs::file_size(path, error) > 4096 || error) return table;  // only ever a few lines
    std::ifstream in(path);
    std::string name;
    TableLine line;
    while (in >> name >> line.fps_1080 >> line.peak_4k) line_of(table, name) = line;
    return table;
}

void print_table(const Table& now, const Table& last, const fs::path& keep) {
    auto figure = [](double value, const char* format) {
        char text[32] = "-";
        if (value > 0) std::snprintf(text, sizeof text, format, value);
        return std::string(text);
    };
    std::printf("\nrender table (last run's in brackets)\n%-7s %18s %18s\n", "format", "fps at 1080p", "peak MB at 4K");
    // A run of some formats or sizes keeps the last figures of the others.
    Table kept = last;
    for (const auto& [name, line] : now) {
        const TableLine* before = find_line(last, name);
        const TableLine old = before ? *before : TableLine{};
        std::printf("%-7s %8s (%7s) %8s (%7s)\n", name.c_str(), figure(line.fps_1080, "%.1f").c_str(),
                    figure(old.fps_1080, "%.1f").c_str(), figure(line.peak_4k, "%.0f").c_str(),
                    figure(old.peak_4k, "%.0f").c_str());
        TableLine& keeping = line_of(kept, name);
        if (line.fps_1080 > 0) keeping.fps_1080 = line.fps_1080;
        if (line.peak_4k > 0) keeping.peak_4k = line.peak_4k;
    }
    std::ofstream out(keep);
    for (const auto& [name, line] : kept) out << name << ' ' << line.fps_1080 << ' ' << line.peak_4k << '\n';
    const TableLine* prores = find_line(now, "prores");
    const TableLine* webm = find_line(now, "webm");
    if (prores && webm && prores->fps_1080 > 0) {
        std::printf("webm's fps at 1080p: %.2f of prores's in this run\n", webm->fps_1080 / prores->fps_1080);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds_1080 = argc > 1 ? std::atof(argv[1]) : 8.0;
    const double seconds_4k = argc > 2 ? std::atof(argv[2]) : 1.0;
    std::vector<VideoFormat> formats;
    for (int i = 3; i < argc; ++i) {
        if (auto format = ribbonfall::render::video_format_named(argv[i])) formats.push_back(*format);
    }
    if (formats.empty()) formats = {VideoFormat::ProRes, VideoFormat::Png, VideoFormat::Qtrle, VideoFormat::Webm};

    Table table;
    char pattern[] = "/tmp/render-bench-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) {
        std::perror("render_bench: cannot make a work folder");
        return 1;
    }
    const fs::path work = made;
    std::printf("%-7s %-6s %6s | %9s %9s %8s | %9s %9s %8s | %7s %7s\n", "format", "frame", "frames", "fps", "cpu s",
                "peak MB", "empty fps", "cpu s", "peak MB", "cpu +%", "wall +%");
    struct Size {
        const char* name;
        int width, height;
        double seconds;
    };
    for (const Size size : {Size{"1080p", 1920, 1080, seconds_1080}, Size{"4k", 3840, 2160, seconds_4k}}) {
        if (size.seconds <= 0) continue;
        for (VideoFormat format : formats) {
            const Measured drawn = measure(format, size.seconds, size.width, size.height, true, work);
            const Measured empty = measure(format, size.seconds, size.width, size.height, false, work);
            if (!drawn.ok || !empty.ok) {
                std::printf("%-7s %-6s failed\n", std::string(ribbonfall::render::video_format_name(format)).c_str(),
                            size.name);
                continue;
            }
            const auto frames = static_cast<double>(drawn.frames);
            TableLine& line = line_of(table, std::string(ribbonfall::render::video_format_name(format)));
            if (size.width == 1920)
                line.fps_1080 = frames / drawn.wall;
            else
                line.peak_4k = drawn.peak_mb;
            std::printf("%-7s %-6s %6lld | %9.1f %9.2f %8.0f | %9.1f %9.2f %8.0f | %+6.1f%% %+6.1f%%\n",
                        std::string(ribbonfall::render::video_format_name(format)).c_str(), size.name,
                        static_cast<long long>(drawn.frames), frames / drawn.wall, drawn.processor, drawn.peak_mb,
                        frames / empty.wall, empty.processor, empty.peak_mb,
                        100.0 * (drawn.processor / empty.processor - 1.0), 100.0 * (drawn.wall / empty.wall - 1.0));
            std::fflush(stdout);
        }
    }
    fs::remove_all(work);
    const fs::path keep = fs::path(argv[0]).parent_path() / "render_bench.last";
    print_table(table, read_table(keep), keep);
    return 0;
}
