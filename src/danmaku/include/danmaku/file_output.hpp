#pragma once
// Where a timeline is written: a regular file, new or existing, replaced only
// once its new content is complete and on disk (text::PendingFile); a FIFO or
// a character device (a terminal, /dev/null) written directly, as a stream;
// or an open descriptor such as standard output. Anything else is refused.

#include <memory>
#include <optional>
#include <string>

#include "danmaku/text_form.hpp"
#include "ribbonfall/result.hpp"
#include "text/pending_file.hpp"

namespace ribbonfall::danmaku {

class OutputFile {
public:
    // Resolves symbolic links to what they name. A regular file or a new one
    // gets its temporary file; a FIFO or a character device is opened for
    // writing (a FIFO waits for its reader); a directory, a socket or a block
    // device is refused.
    static Result<std::unique_ptr<OutputFile>> open(const std::string& path);
    // Writes to a descriptor that stays the caller's: never synced or closed here.
    static std::unique_ptr<OutputFile> to_descriptor(int fd);

    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Where the text goes; buffered, so only commit() tells whether it all arrived.
    text_form::Sink& sink();

    // Flushes; then, for a replaced file, syncs, renames over the target and
    // syncs the directory. On failure no temporary file is left behind.
    Status commit();

private:
    class FdSink;
    OutputFile(std::unique_ptr<ribbonfall::text::PendingFile> file, int fd);

    std::unique_ptr<ribbonfall::text::PendingFile> file_;  // none for a descriptor of the caller's
    std::unique_ptr<FdSink> sink_;
};

}  // namespace ribbonfall::danmaku
