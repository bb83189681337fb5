#pragma once
// Where a video is written: a file or a folder of png images under a
// temporary name beside the target, put in place only once complete and on
// disk (text::PendingFile, text::PendingFolder). On a failure or a stop the
// target stays as it was and the temporary one goes.

#include <memory>
#include <optional>
#include <string>

#include "ribbonfall/result.hpp"
#include "text/pending_file.hpp"

namespace ribbonfall::render {

using text::PendingFile;
using text::PendingFolder;

// The one-line text shown to the user.
std::string shown(const text::OutputError& error);
std::optional<std::string> shown(const std::optional<text::OutputError>& error);

// A new file, or a regular file to replace (links followed); a folder or a
// special file is refused.
Result<std::unique_ptr<PendingFile>, std::string> open_video_file(const std::string& path);
// A new folder, or one to replace that is empty or holds only an earlier
// sequence of ours (NAME_NNNNNN.png); any other folder or a file is refused.
Result<std::unique_ptr<PendingFolder>, std::string> open_image_folder(const std::string& path);

}  // namespace ribbonfall::render
