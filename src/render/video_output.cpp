#include "render/video_output.hpp"

#include "danmaku/file_output.hpp"

namespace ribbonfall::render {

namespace {

std::string refused_kind(mode_t) { return "Output path is a special file; a video goes to a regular file"; }

template <class Pending>
Result<std::unique_ptr<Pending>, std::string> with_shown_error(
    Result<std::unique_ptr<Pending>, text::OutputError> opened) {
    if (!opened) return Result<std::unique_ptr<Pending>, std::string>::failure(shown(opened.error()));
    return Result<std::unique_ptr<Pending>, std::string>::success(std::move(opened).value());
}

}  // namespace

std::string shown(const text::OutputError& error) { return danmaku::output_error(error).display(); }

std::optional<std::string> shown(const std::optional<text::OutputError>& error) {
    if (!error) return std::nullopt;
    return shown(*error);
}

Result<std::unique_ptr<PendingFile>, std::string> open_video_file(const std::string& path) {
    return with_shown_error(PendingFile::open(path, {.streams = false, .refusal = refused_kind}));
}

Result<std::unique_ptr<PendingFolder>, std::string> open_image_folder(const std::string& path) {
    return with_shown_error(PendingFolder::open(path, "png"));
}

}  // namespace ribbonfall::render
