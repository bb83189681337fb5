#pragma once
// Writing a file so that it is replaced only once its new content is complete:
// the text goes to a temporary file beside the target, which is renamed over
// the target at the end. On any failure the old file stays as it was and the
// temporary file is removed.

#include <memory>
#include <optional>
#include <string>

#include "danmaku/error.hpp"
#include "danmaku/text_form.hpp"
#include "ribbonfall/result.hpp"

namespace danmaku {

using ribbonfall::Result;

class AtomicFile {
public:
    // Resolves symbolic links to the file they name, refuses directories, and
    // creates the temporary file (mode 0666 before the umask for a new file,
    // the old file's mode for a replaced one).
    static Result<std::unique_ptr<AtomicFile>, DanmakuError> create(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Where the text goes; buffered, so only commit() tells whether it all arrived.
    text_form::Sink& sink();

    // Flushes, closes and renames over the target. On failure nothing is left behind.
    std::optional<DanmakuError> commit();

private:
    class FdSink;
    AtomicFile(int fd, std::string temp_path, std::string target_path);
    void discard();

    int fd_;
    std::string temp_path_;
    std::string target_path_;
    std::unique_ptr<FdSink> sink_;
    bool done_ = false;
};

}  // namespace danmaku
