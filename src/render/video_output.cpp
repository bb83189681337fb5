#include "render/video_output.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>
#include <vector>

#include "danmaku/error.hpp"
#include "text/output_paths.hpp"

namespace ribbonfall::render {

namespace {

constexpr std::size_t sequence_digits = 6;

// "IO error: cannot write NAME in FOLDER: REASON (os error N)".
std::string failed(const std::string& target, int error) {
    return danmaku::DanmakuError::io(error, text::cannot_write(target, error)).display();
}
std::string refused(const std::string& why) { return danmaku::DanmakuError::invalid_config(why).display(); }

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

using text::directory_of;
using text::name_of;
using text::remove_folder;
using text::resolve_links;
using text::temporary_beside;

bool is_sequence_name(const std::string& name, const std::string& prefix) {
    const std::string extension = ".png";
    if (name.size() != prefix.size() + 1 + sequence_digits + extension.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0 || name[prefix.size()] != '_') return false;
    for (std::size_t i = 0; i < sequence_digits; ++i) {
        const char c = name[prefix.size() + 1 + i];
        if (c < '0' || c > '9') return false;
    }
    return name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
}

}  // namespace

// ---- PendingFile

PendingFile::PendingFile(int fd, std::string temp_path, std::string target)
    : fd_(fd), temp_path_(std::move(temp_path)), target_(std::move(target)) {}

PendingFile::~PendingFile() {
    if (done_) return;
    if (fd_ >= 0) ::close(fd_);
    ::unlink(temp_path_.c_str());
}

Result<std::unique_ptr<PendingFile>, std::string> PendingFile::create(const std::string& path) {
    using R = Result<std::unique_ptr<PendingFile>, std::string>;
    if (path.empty()) return R::failure(refused("Output path is required"));
    auto resolved = resolve_links(path);
    if (!resolved) return R::failure(failed(path, resolved.error()));
    const std::string& target = resolved.value();
    if (target.back() == '/') return R::failure(failed(path, EISDIR));

    struct stat existing;
    const bool replacing = ::stat(target.c_str(), &existing) == 0;
    if (replacing) {
        if (S_ISDIR(existing.st_mode)) return R::failure(failed(target, EISDIR));
        if (!S_ISREG(existing.st_mode)) {
            return R::failure(refused("Output path is a special file; a video goes to a regular file"));
        }
        // Replacing by rename would bypass the file's own write permission.
        if (::access(target.c_str(), W_OK) != 0) return R::failure(failed(target, errno));
    }
    text::remove_stale_temporaries(target);
    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = temporary_beside(target);
        fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return R::failure(failed(target, errno));
    }
    if (fd < 0) return R::failure(failed(target, EEXIST));
    if (replacing) {
        ::fchmod(fd, existing.st_mode & 07777);
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) { /* not ours to change */
        }
    }
    return R::success(std::unique_ptr<PendingFile>(new PendingFile(fd, std::move(temp), target)));
}

std::optional<std::string> PendingFile::commit() {
    int error = 0;
    if (::fsync(fd_) != 0) error = errno;
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    struct stat now;
    if (error == 0 && ::stat(target_.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
        return refused("Output path is no longer a regular file; it was left as it is");
    }
    if (error == 0 && ::rename(temp_path_.c_str(), target_.c_str()) != 0) error = errno;
    if (error != 0) return failed(target_, error);
    done_ = true;
    if (const int sync_error = text::sync_directory(directory_of(target_))) return failed(target_, sync_error);
    return std::nullopt;
}

// ---- PendingFolder

bool holds_only_sequence(const std::string& folder, const std::string& prefix) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool ours = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (!is_sequence_name(name, prefix) || ::lstat((folder + "/" + name).c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode)) {
            ours = false;
            break;
        }
    }
    ::closedir(dir);
    return ours;
}

PendingFolder::PendingFolder(std::string temp_path, std::string target, std::string prefix)
    : temp_path_(std::move(temp_path)), target_(std::move(target)), prefix_(std::move(prefix)) {}

// A stopped render may leave hundreds of thousands of images: they go in the
// background, so the stop itself ends at once.
PendingFolder::~PendingFolder() {
    if (!done_) text::remove_folder_in_background(temp_path_);
}

Result<std::unique_ptr<PendingFolder>, std::string> PendingFolder::create(const std::string& path) {
    using R = Result<std::unique_ptr<PendingFolder>, std::string>;
    if (path.empty()) return R::failure(refused("Output path is required"));
    auto resolved = resolve_links(without_trailing_slashes(path));
    if (!resolved) return R::failure(failed(path, resolved.error()));
    const std::string target = without_trailing_slashes(resolved.value());
    const std::string prefix = name_of(target);
    if (prefix.empty() || prefix == "." || prefix == ".." || target == "/") {
        return R::failure(refused("Output path must name the image folder itself"));
    }
    struct stat existing;
    if (::stat(target.c_str(), &existing) == 0) {
        if (!S_ISDIR(existing.st_mode)) {
            return R::failure(refused("Output path " + target + " is not a folder; png images go to a folder"));
        }
        if (!holds_only_sequence(target, prefix)) {
            return R::failure(refused("Output folder " + target + " holds other files; png images go to a new " +
                                      "folder, an empty one, or one of an earlier render"));
        }
        if (::access(target.c_str(), W_OK) != 0) return R::failure(failed(target, errno));
    }
    text::remove_stale_temporaries(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp = temporary_beside(target);
        if (::mkdir(temp.c_str(), 0777) == 0) {
            return R::success(std::unique_ptr<PendingFolder>(new PendingFolder(std::move(temp), target, prefix)));
        }
        if (errno != EEXIST) return R::failure(failed(target, errno));
    }
    return R::failure(failed(target, EEXIST));
}

std::string PendingFolder::image_name(std::int64_t frame) const {
    char number[32];
    std::snprintf(number, sizeof number, "_%06lld.png", static_cast<long long>(frame + 1));
    return prefix_ + number;
}

std::optional<std::string> PendingFolder::write_image(std::int64_t frame, const std::uint8_t* data, std::size_t size) {
    const std::string path = temp_path_ + "/" + image_name(frame);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // Named as the user named the folder: the temporary one is ours.
    if (fd < 0) return failed(target_, errno);
    int error = 0;
    while (size > 0 && error == 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return failed(target_, error);
    return std::nullopt;
}

std::optional<std::string> PendingFolder::commit() {
    // One sync of the file system holding the images, rather than one per image.
    const int folder = ::open(temp_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return failed(target_, errno);
    int error = 0;
    if (::syncfs(folder) != 0) error = errno;
    if (error == 0 && ::fsync(folder) != 0 && errno != EINVAL) error = errno;
    ::close(folder);
    if (error != 0) return failed(target_, error);

    struct stat existing;
    if (::lstat(target_.c_str(), &existing) != 0) {
        if (::rename(temp_path_.c_str(), target_.c_str()) != 0) return failed(target_, errno);
        done_ = true;
    } else {
        // Looked at again: it may have changed since the render began.
        if (!S_ISDIR(existing.st_mode) || !holds_only_sequence(target_, prefix_)) {
            return refused("Output folder " + target_ + " changed during the render; it was left as it is");
        }
        // Swapped in one step, so the target always names a whole sequence;
        // the old one now sits under the temporary name and goes with it.
        if (::renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0) {
            if (errno != EINVAL && errno != ENOSYS) return failed(target_, errno);
            // A file system without the exchange: the old folder steps aside first.
            const std::string aside = temporary_beside(target_);
            if (::rename(target_.c_str(), aside.c_str()) != 0) return failed(target_, errno);
            if (::rename(temp_path_.c_str(), target_.c_str()) != 0) {
                const int rename_error = errno;
                ::rename(aside.c_str(), target_.c_str());
                return failed(target_, rename_error);
            }
            temp_path_ = aside;
        }
    }
    if (const int sync_error = text::sync_directory(directory_of(target_))) {
        if (!done_) remove_folder(temp_path_);
        done_ = true;
        return failed(target_, sync_error);
    }
    if (!done_) text::remove_folder_in_background(temp_path_);  // the old sequence
    done_ = true;
    return std::nullopt;
}

}  // namespace ribbonfall::render
