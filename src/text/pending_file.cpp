#include "text/pending_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "text/output_paths.hpp"

namespace ribbonfall::text {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t sequence_digits = 6;

// "cannot write NAME in FOLDER: REASON", with the error number kept.
Error write_error(const std::string& target, int os_error) {
    return Error::io(os_error, cannot_write(target, os_error));
}

bool is_stream(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode); }

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// PREFIX_NNNNNN.EXTENSION
bool is_sequence_name(const std::string& name, const std::string& prefix, const std::string& extension) {
    if (name.size() != prefix.size() + 1 + sequence_digits + 1 + extension.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0 || name[prefix.size()] != '_') return false;
    for (std::size_t i = 0; i < sequence_digits; ++i) {
        const char c = name[prefix.size() + 1 + i];
        if (c < '0' || c > '9') return false;
    }
    const std::size_t dot = prefix.size() + 1 + sequence_digits;
    return name[dot] == '.' && name.compare(dot + 1, extension.size(), extension) == 0;
}

bool holds_only_sequence(const fs::path& folder, const std::string& prefix, const std::string& extension) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool ours = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (!is_sequence_name(name, prefix, extension) || ::lstat((folder / name).c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode)) {
            ours = false;
            break;
        }
    }
    ::closedir(dir);
    return ours;
}

// Writes all of it, or returns the errno value that stopped it.
int write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

// ---- PendingFile

PendingFile::PendingFile(int fd, fs::path temp, fs::path target)
    : fd_(fd), temp_(std::move(temp)), target_(std::move(target)) {}

PendingFile::~PendingFile() {
    if (!done_) discard();
}

void PendingFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!in_place()) ::unlink(temp_.c_str());
    done_ = true;
}

Result<std::unique_ptr<PendingFile>> PendingFile::open(const std::string& path, const Rules& rules) {
    if (path.empty()) return Error::invalid_config("Output path is required");
    // What the path names, links followed by the system (/dev/stdout included):
    // anything but a regular file or a folder is never replaced by rename.
    struct stat named;
    if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) {
        if (!rules.streams || !is_stream(named.st_mode)) return Error::invalid_config(rules.refusal(named.st_mode));
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);  // a FIFO waits for its reader
        if (fd < 0) return write_error(path, errno);
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !is_stream(opened.st_mode)) {
            // Replaced by another kind of file since it was looked at: write nothing into it.
            ::close(fd);
            return write_error(path, EAGAIN);
        }
        return std::unique_ptr<PendingFile>(new PendingFile(fd, {}, path));
    }

    auto resolved = resolve_links(path);
    if (!resolved) return write_error(path, resolved.error().os_error());
    const std::string& target = resolved.value();
    if (target.empty() || target.back() == '/') return write_error(path, EISDIR);

    struct stat existing;
    const bool replacing = ::stat(target.c_str(), &existing) == 0;
    if (replacing) {
        if (S_ISDIR(existing.st_mode)) return write_error(target, EISDIR);
        if (!S_ISREG(existing.st_mode)) return Error::invalid_config(rules.refusal(existing.st_mode));
        // Replacing by rename would bypass the file's own write permission.
        if (::access(target.c_str(), W_OK) != 0) return write_error(target, errno);
    }

    remove_stale_temporaries(target);
    // 64 random bits: a name already taken is not tried again but reported.
    fs::path temp = temporary_beside(target);
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return write_error(target, errno);
    if (replacing) {
        // Keep the replaced file's permissions and, where allowed, its owner.
        ::fchmod(fd, existing.st_mode & 07777);
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) { /* not ours to change */
        }
    }
    return std::unique_ptr<PendingFile>(new PendingFile(fd, std::move(temp), target));
}

Status PendingFile::commit() {
    int error = 0;
    // The data must be on disk before the rename makes it the file's content.
    if (!in_place() && ::fsync(fd_) != 0) error = errno;
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    if (error == 0 && !in_place()) {
        // The target may have become something else while the output was written.
        struct stat now;
        if (::stat(target_.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
            discard();
            return Error::invalid_config("Output path is no longer a regular file; it was left as it is");
        }
        if (::rename(temp_.c_str(), target_.c_str()) != 0) error = errno;
    }
    if (error != 0) {
        discard();
        return write_error(target_, error);
    }
    done_ = true;
    if (in_place()) return Status::success();
    // The new file is in place; without this sync a crash could still bring the old one back, or none.
    if (const int sync_error = sync_directory(directory_of(target_))) return write_error(target_, sync_error);
    return Status::success();
}

Error PendingFile::abandon(int os_error) {
    discard();
    return write_error(target_, os_error);
}

// ---- PendingFolder

PendingFolder::PendingFolder(fs::path temp, fs::path target, std::string prefix, std::string extension)
    : temp_(std::move(temp)),
      target_(std::move(target)),
      prefix_(std::move(prefix)),
      extension_(std::move(extension)) {}

// A stopped render may leave hundreds of thousands of images: they go in the
// background, so the stop itself ends at once.
PendingFolder::~PendingFolder() {
    if (!done_) remove_folder_in_background(temp_);
}

Result<std::unique_ptr<PendingFolder>> PendingFolder::open(const std::string& path, std::string extension) {
    if (path.empty()) return Error::invalid_config("Output path is required");
    auto resolved = resolve_links(without_trailing_slashes(path));
    if (!resolved) return write_error(path, resolved.error().os_error());
    const std::string target = without_trailing_slashes(resolved.value());
    const std::string prefix = name_of(target);
    if (prefix.empty() || prefix == "." || prefix == ".." || target == "/") {
        return Error::invalid_config("Output path must name the image folder itself");
    }
    struct stat existing;
    if (::stat(target.c_str(), &existing) == 0) {
        if (!S_ISDIR(existing.st_mode)) {
            return Error::invalid_config("Output path " + target + " is not a folder; " + extension +
                                         " images go to a folder");
        }
        if (!holds_only_sequence(target, prefix, extension)) {
            return Error::invalid_config("Output folder " + target + " holds other files; " + extension +
                                         " images go to a new folder, an empty one, or one of an earlier render");
        }
        if (::access(target.c_str(), W_OK) != 0) return write_error(target, errno);
    }
    remove_stale_temporaries(target);
    fs::path temp = temporary_beside(target);
    if (::mkdir(temp.c_str(), 0777) != 0) return write_error(target, errno);
    return std::unique_ptr<PendingFolder>(new PendingFolder(std::move(temp), target, prefix, std::move(extension)));
}

std::string PendingFolder::image_name(std::int64_t frame) const {
    char number[32];
    std::snprintf(number, sizeof number, "_%06lld.", static_cast<long long>(frame + 1));
    return prefix_ + number + extension_;
}

Status PendingFolder::write_image(std::int64_t frame, const std::uint8_t* data, std::size_t size) {
    const fs::path path = temp_ / image_name(frame);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // Named as the user named the folder: the temporary one is ours.
    if (fd < 0) return write_error(target_, errno);
    int error = write_all(fd, data, size);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return write_error(target_, error);
    return Status::success();
}

Status PendingFolder::commit() {
    // One sync of the file system holding the images, rather than one per image.
    const int folder = ::open(temp_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return write_error(target_, errno);
    int error = 0;
    if (::syncfs(folder) != 0) error = errno;
    if (error == 0 && ::fsync(folder) != 0 && errno != EINVAL) error = errno;
    ::close(folder);
    if (error != 0) return write_error(target_, error);

    struct stat existing;
    if (::lstat(target_.c_str(), &existing) != 0) {
        if (::rename(temp_.c_str(), target_.c_str()) != 0) return write_error(target_, errno);
        done_ = true;
    } else {
        // Looked at again: it may have changed since the render began.
        if (!S_ISDIR(existing.st_mode) || !holds_only_sequence(target_, prefix_, extension_)) {
            return Error::invalid_config("Output folder " + target_.string() +
                                         " changed during the render; it was left as it is");
        }
        // Swapped in one step, so the target always names a whole sequence;
        // the old one now sits under the temporary name and goes with it.
        if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0) {
            if (errno != EINVAL && errno != ENOSYS) return write_error(target_, errno);
            // A file system without the exchange: the old folder steps aside first.
            const fs::path aside = temporary_beside(target_);
            if (::rename(target_.c_str(), aside.c_str()) != 0) return write_error(target_, errno);
            if (::rename(temp_.c_str(), target_.c_str()) != 0) {
                const int rename_error = errno;
                ::rename(aside.c_str(), target_.c_str());
                return write_error(target_, rename_error);
            }
            temp_ = aside;
        }
    }
    if (const int sync_error = sync_directory(directory_of(target_))) {
        if (!done_) remove_folder(temp_);
        done_ = true;
        return write_error(target_, sync_error);
    }
    if (!done_) remove_folder_in_background(temp_);  // the old sequence
    done_ = true;
    return Status::success();
}

}  // namespace ribbonfall::text
