#pragma once
// Where every writer of a file or a folder puts its output. A regular file,
// new or existing, is written under a temporary name beside the target
// (".NAME.<16 hex digits>.tmp"), synced, renamed over the target, and then
// the folder is synced: a failed run or a power cut never destroys the old
// one, and on any failure the temporary goes. A FIFO or a character device is
// written in place where the writer allows it. A folder of images is built the
// same way and swapped in whole. Failures are I/O errors naming the file and
// its folder ("cannot write NAME in FOLDER: REASON"), or refusals of a path
// that cannot take the output.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ribbonfall/result.hpp"

namespace ribbonfall::text {

class PendingFile {
public:
    struct Rules {
        // Whether a FIFO or a character device is written in place (else refused).
        bool streams;
        // Why any other file that is neither regular nor a folder cannot take the output.
        std::string (*refusal)(mode_t mode);
    };

    // Resolves symbolic links to what they name (dangling ones included). A
    // regular file or a new one gets its temporary (mode 0666 before the
    // umask for a new file, the old file's mode and, where allowed, owner for
    // a replaced one); a folder is refused. Leftover temporaries of the same
    // target older than a day are cleared first.
    static Result<std::unique_ptr<PendingFile>> open(const std::string& path, const Rules& rules);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Open for reading and writing; a stream's for writing only.
    int descriptor() const { return fd_; }
    // A FIFO or a character device, written directly.
    bool in_place() const { return temp_.empty(); }
    // Syncs, renames over the target and syncs the folder; a stream is closed.
    // Nothing temporary stays behind on failure.
    Status commit();
    // Gives up after a failed write: closes, removes the temporary, and names
    // the target in the error.
    Error abandon(int os_error);

private:
    PendingFile(int fd, std::filesystem::path temp, std::filesystem::path target);
    void discard();

    int fd_;
    std::filesystem::path temp_;  // empty for a stream
    std::filesystem::path target_;
    bool done_ = false;
};

// A folder of images NAME_000001.EXT, NAME_000002.EXT, ... named after the folder.
class PendingFolder {
public:
    // A new folder, or one to replace that is empty or holds only such a
    // sequence; any other folder or a file is refused. `extension` without
    // the dot ("png").
    static Result<std::unique_ptr<PendingFolder>> open(const std::string& path, std::string extension);
    ~PendingFolder();
    PendingFolder(const PendingFolder&) = delete;
    PendingFolder& operator=(const PendingFolder&) = delete;

    // NAME_000001.EXT for the first frame (frame 0).
    std::string image_name(std::int64_t frame) const;
    Status write_image(std::int64_t frame, const std::uint8_t* data, std::size_t size);
    // Syncs the images, puts the folder in place (exchanged with an old one,
    // which is then removed) and syncs the parent folder.
    Status commit();

private:
    PendingFolder(std::filesystem::path temp, std::filesystem::path target, std::string prefix, std::string extension);

    std::filesystem::path temp_;
    std::filesystem::path target_;
    std::string prefix_;
    std::string extension_;
    bool done_ = false;
};

}  // namespace ribbonfall::text
