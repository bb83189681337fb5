#include "render/video.hpp"

#include <array>
#include <utility>

namespace ribbonfall::render {

namespace {

constexpr std::array<std::pair<std::string_view, VideoFormat>, 4> formats{{
    {"prores", VideoFormat::ProRes},
    {"png", VideoFormat::Png},
    {"qtrle", VideoFormat::Qtrle},
    {"webm", VideoFormat::Webm},
}};

}  // namespace

std::optional<VideoFormat> video_format_named(std::string_view name) {
    for (const auto& [known, format] : formats) {
        if (known == name) return format;
    }
    return std::nullopt;
}

std::string_view video_format_name(VideoFormat format) {
    for (const auto& [name, known] : formats) {
        if (known == format) return name;
    }
    return "prores";
}

std::string video_format_names() {
    std::string names;
    for (const auto& [name, format] : formats) {
        if (!names.empty()) names += ", ";
        names += name;
    }
    return names;
}

}  // namespace ribbonfall::render
