#include "danmaku/file_output.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <random>
#include <vector>

#include "text/output_paths.hpp"

namespace danmaku {

namespace text = ribbonfall::text;

namespace {

constexpr std::size_t write_buffer_bytes = 1 << 20;

// "cannot write NAME in FOLDER: REASON".
DanmakuError failed(const std::string& target, int error) {
    return DanmakuError::io(error, text::cannot_write(target, error));
}

bool is_stream(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode); }

// Why a file of this kind cannot take a timeline.
DanmakuError refused_kind(mode_t mode) {
    const char* kind = S_ISSOCK(mode) ? "a socket" : S_ISBLK(mode) ? "a block device" : "a special file";
    return DanmakuError::invalid_config(std::string("Output path is ") + kind +
                                        "; a timeline goes to a regular file, a FIFO or a character device");
}

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end the
// whole program, window and all. Held back, the write fails with EPIPE and is
// reported like any other write error.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
    }
    ~SigpipeHeld() {
        if (!was_pending_) {
            const timespec no_wait{};
            sigtimedwait(&pipe_, nullptr, &no_wait);  // the signal our own write raised, if any
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t pipe_{};
    sigset_t saved_{};
    bool was_pending_ = false;
};

// The descriptor of a FIFO or character device, opened for writing.
Result<int, DanmakuError> open_stream(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failed(path, errno);
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !is_stream(opened.st_mode)) {
        // Replaced by another kind of file since it was looked at: write nothing into it.
        ::close(fd);
        return failed(path, EAGAIN);
    }
    return fd;
}

}  // namespace

class OutputFile::FdSink final : public text_form::Sink {
public:
    FdSink(int fd, bool may_raise_sigpipe)
        : Sink(nullptr, write_buffer_bytes),
          fd_(fd),
          may_raise_sigpipe_(may_raise_sigpipe),
          storage_(new char[write_buffer_bytes]) {
        buffer_ = storage_.get();
    }
    int error() const { return error_; }

private:
    void drain() override {
        std::optional<SigpipeHeld> held;
        if (may_raise_sigpipe_) held.emplace();
        const char* p = buffer_;
        std::size_t left = length_;
        while (left > 0 && error_ == 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno != EINTR) error_ = errno;
                continue;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        length_ = 0;  // after a failure the rest is dropped; commit() reports it
    }

    int fd_;
    bool may_raise_sigpipe_;
    std::unique_ptr<char[]> storage_;
    int error_ = 0;
};

OutputFile::OutputFile(Mode mode, int fd, std::string temp_path, std::string target_path)
    : mode_(mode),
      fd_(fd),
      temp_path_(std::move(temp_path)),
      target_path_(std::move(target_path)),
      sink_(std::make_unique<FdSink>(fd, mode != Mode::Replace)) {}

text_form::Sink& OutputFile::sink() { return *sink_; }

OutputFile::~OutputFile() {
    if (!done_) discard();
}

void OutputFile::discard() {
    if (mode_ != Mode::Descriptor && fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (mode_ == Mode::Replace) ::unlink(temp_path_.c_str());
    done_ = true;
}

std::unique_ptr<OutputFile> OutputFile::to_descriptor(int fd) {
    return std::unique_ptr<OutputFile>(new OutputFile(Mode::Descriptor, fd, {}, {}));
}

Result<std::unique_ptr<OutputFile>, DanmakuError> OutputFile::open(const std::string& path) {
    // What the path names, links followed by the system (/dev/stdout included):
    // anything but a regular file or a directory is never replaced by rename.
    struct stat named;
    if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) {
        if (!is_stream(named.st_mode)) return refused_kind(named.st_mode);
        auto fd = open_stream(path);
        if (!fd) return fd.error();
        return std::unique_ptr<OutputFile>(new OutputFile(Mode::Stream, fd.value(), {}, path));
    }

    auto resolved = text::resolve_links(path);
    if (!resolved) return failed(path, resolved.error());
    const std::string& target = resolved.value();
    if (target.empty() || target.back() == '/') return failed(path, EISDIR);

    struct stat existing;
    bool replacing = ::stat(target.c_str(), &existing) == 0;
    if (replacing) {
        if (S_ISDIR(existing.st_mode)) return failed(target, EISDIR);
        if (!S_ISREG(existing.st_mode)) return refused_kind(existing.st_mode);
        // Replacing by rename would bypass the file's own write permission.
        if (::access(target.c_str(), W_OK) != 0) return failed(target, errno);
    }

    text::remove_stale_temporaries(target);
    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = text::temporary_beside(target);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return failed(target, errno);
    }
    if (fd < 0) return failed(target, EEXIST);

    if (replacing) {
        // Keep the replaced file's permissions and, where allowed, its owner.
        ::fchmod(fd, existing.st_mode & 07777);
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) { /* not ours to change */
        }
    }
    return std::unique_ptr<OutputFile>(new OutputFile(Mode::Replace, fd, std::move(temp), target));
}

std::optional<DanmakuError> OutputFile::commit() {
    sink_->flush();
    int error = sink_->error();
    if (mode_ == Mode::Descriptor) {
        done_ = true;
        if (error != 0) return DanmakuError::io(error);
        return std::nullopt;
    }
    // The data must be on disk before the rename makes it the file's content.
    if (error == 0 && mode_ == Mode::Replace && ::fsync(fd_) != 0) error = errno;
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    if (mode_ == Mode::Stream) {
        done_ = true;
        if (error != 0) return failed(target_path_, error);
        return std::nullopt;
    }

    // The target may have become something else while the text was written.
    struct stat now;
    if (error == 0 && ::stat(target_path_.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
        discard();
        return DanmakuError::invalid_config("Output path is no longer a regular file; it was left as it is");
    }
    if (error == 0 && ::rename(temp_path_.c_str(), target_path_.c_str()) != 0) error = errno;
    if (error != 0) {
        discard();
        return failed(target_path_, error);
    }
    done_ = true;
    // The new file is in place; without this sync a crash could still bring the old one back, or none.
    if (int sync_error = text::sync_directory(text::directory_of(target_path_))) {
        return failed(target_path_, sync_error);
    }
    return std::nullopt;
}

}  // namespace danmaku
