/*
 * Opens where a render goes: a video file through PendingFile::open with a refusal text for
 * special files, or an image folder through PendingFolder::open with the png extension.
 */
#include "render/video_output.hpp"

namespace ribbonfall::render {

namespace {

std::string refused_kind(mode_t) { return "Output path is a special file; a video goes to a regular file"; }

}  // namespace

Result<std::unique_ptr<PendingFile>> open_video_file(const std::string& path) {
    return PendingFile::open(path, {.streams = false, .refusal = refused_kind});
}

Result<std::unique_ptr<PendingFolder>> open_image_folder(const std::string& path) {
    return PendingFolder::open(path, "png");
}

}  // namespace ribbonfall::render
