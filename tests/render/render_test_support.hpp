#pragma once
// Small scenes drawn by hand and a scratch folder for the renders.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "danmaku/scene.hpp"
#include "render/video.hpp"

namespace render_test {

// A 160x90 frame at 25 fps; the text pixel size is the font size.
inline ribbonfall::danmaku::Scene tiny_scene() {
    ribbonfall::danmaku::Scene scene;
    scene.frame_rate = 25;
    scene.frame_width = 160;
    scene.frame_height = 90;
    scene.outline = true;
    scene.font_family = "DejaVu Sans";
    return scene;
}

// A solid block (U+2588) of `colour`, 30 px, on screen from frame 5 to 14,
// crossing from pan 0.25 to -0.25 at tilt 0.1: at frame 10 its centre is (80, 36).
inline ribbonfall::danmaku::PlacedTitle block_title(const std::string& colour) {
    ribbonfall::danmaku::PlacedTitle title;
    title.text = "\u2588";
    title.start_frame = 5;
    title.duration_frames = 10;
    title.font_size = 30;
    title.colour = colour;
    title.pan_entry = 0.25;
    title.pan_exit = -0.25;
    title.tilt = 0.1;
    return title;
}

inline ribbonfall::render::RenderJob job_for(const ribbonfall::danmaku::Scene& scene,
                                             ribbonfall::render::VideoFormat format, const std::string& path,
                                             std::int64_t frames = 25) {
    ribbonfall::render::RenderJob job;
    job.scene = &scene;
    job.pixels_per_point = 1.0;
    job.frames = frames;
    job.rate = {25, 1};
    job.format = format;
    job.output_path = path;
    return job;
}

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "render-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    // The names in the folder.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }

private:
    std::filesystem::path path_;
};

inline std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace render_test
