#pragma once
// Where a timeline is written. A regular file, new or existing, is replaced
// only once its new content is complete and on disk: the text goes to a
// temporary file beside the target, which is synced and renamed over the
// target, and then the directory is synced. On any failure the old file stays
// as it was and the temporary file is removed. A FIFO or a character device
// (a terminal, /dev/null) is written directly, as a stream, and so is an open
// descriptor such as standard output. Anything else is refused.

#include <memory>
#include <optional>
#include <string>

#include "danmaku/error.hpp"
#include "danmaku/text_form.hpp"
#include "ribbonfall/result.hpp"

namespace danmaku {

using ribbonfall::Result;

class OutputFile {
public:
    // Resolves symbolic links to what they name. A regular file or a new one
    // gets its temporary file (mode 0666 before the umask for a new file, the
    // old file's mode for a replaced one); a FIFO or a character device is
    // opened for writing (a FIFO waits for its reader); a directory, a socket
    // or a block device is refused.
    static Result<std::unique_ptr<OutputFile>, DanmakuError> open(const std::string& path);
    // Writes to a descriptor that stays the caller's: never synced or closed here.
    static std::unique_ptr<OutputFile> to_descriptor(int fd);

    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Where the text goes; buffered, so only commit() tells whether it all arrived.
    text_form::Sink& sink();

    // Flushes; then, for a replaced file, syncs, renames over the target and
    // syncs the directory. On failure no temporary file is left behind.
    std::optional<DanmakuError> commit();

private:
    class FdSink;
    enum class Mode { Replace, Stream, Descriptor };
    OutputFile(Mode mode, int fd, std::string temp_path, std::string target_path);
    void discard();

    Mode mode_;
    int fd_;
    std::string temp_path_;  // Replace only
    std::string target_path_;
    std::unique_ptr<FdSink> sink_;
    bool done_ = false;
};

}  // namespace danmaku
