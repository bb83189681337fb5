#pragma once
// Where a video is written: a file or a folder of images under a temporary
// name beside the target, put in place only once complete and on disk. On a
// failure or a stop the target stays as it was and the temporary one goes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ribbonfall/result.hpp"

namespace ribbonfall::render {

// Errors are the one-line texts shown to the user.
class PendingFile {
public:
    // A new file, or a regular file to replace (links followed); a folder or
    // a special file is refused.
    static Result<std::unique_ptr<PendingFile>, std::string> create(const std::string& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int descriptor() const { return fd_; }
    const std::string& temporary_path() const { return temp_path_; }
    // Syncs, renames over the target and syncs the folder.
    std::optional<std::string> commit();

private:
    PendingFile(int fd, std::string temp_path, std::string target);
    int fd_;
    std::string temp_path_;
    std::string target_;
    bool done_ = false;
};

class PendingFolder {
public:
    // A new folder, or one to replace that is empty or holds only a sequence
    // of ours (NAME_NNNNNN.png); any other folder or a file is refused.
    static Result<std::unique_ptr<PendingFolder>, std::string> create(const std::string& target);
    ~PendingFolder();
    PendingFolder(const PendingFolder&) = delete;
    PendingFolder& operator=(const PendingFolder&) = delete;

    const std::string& temporary_path() const { return temp_path_; }
    // NAME_000001.png for the first frame (frame 0).
    std::string image_name(std::int64_t frame) const;
    std::optional<std::string> write_image(std::int64_t frame, const std::uint8_t* data, std::size_t size);
    // Syncs the images, puts the folder in place (exchanged with an old one,
    // which is then removed) and syncs the parent folder.
    std::optional<std::string> commit();

private:
    PendingFolder(std::string temp_path, std::string target, std::string prefix);
    std::string temp_path_;
    std::string target_;
    std::string prefix_;
    bool done_ = false;
};

// Whether a folder may be replaced by a sequence named after `prefix`: it
// holds nothing but files named PREFIX_NNNNNN.png.
bool holds_only_sequence(const std::string& folder, const std::string& prefix);

}  // namespace ribbonfall::render
