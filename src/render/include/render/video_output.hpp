#pragma once
// Where a video is written: a file or a folder of png images under a
// temporary name beside the target, put in place only once complete and on
// disk (text::PendingFile, text::PendingFolder). On a failure or a stop the
// target stays as it was and the temporary one goes. Errors name the file
// and its folder.

#include <memory>
#include <string>

#include "ribbonfall/result.hpp"
#include "text/pending_file.hpp"

namespace ribbonfall::render {

using text::PendingFile;
using text::PendingFolder;

// A new file, or a regular file to replace (links followed); a folder or a
// special file is refused.
Result<std::unique_ptr<PendingFile>> open_video_file(const std::string& path);
// A new folder, or one to replace that is empty or holds only an earlier
// sequence of ours (NAME_NNNNNN.png); any other folder or a file is refused.
Result<std::unique_ptr<PendingFolder>> open_image_folder(const std::string& path);

}  // namespace ribbonfall::render
