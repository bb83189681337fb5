#include "danmaku/file_output.hpp"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace ribbonfall::danmaku {

namespace text = ribbonfall::text;

namespace {

constexpr std::size_t write_buffer_bytes = 1 << 20;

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

// Why a file of this kind cannot take a timeline.
std::string refused_kind(mode_t mode) {
    const char* kind = S_ISSOCK(mode) ? "a socket" : S_ISBLK(mode) ? "a block device" : "a special file";
    return std::string("Output path is ") + kind + "; a timeline goes to a regular file, a FIFO or a character device";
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

OutputFile::OutputFile(std::unique_ptr<text::PendingFile> file, int fd)
    : file_(std::move(file)), sink_(std::make_unique<FdSink>(fd, !file_ || file_->in_place())) {}

OutputFile::~OutputFile() = default;

text_form::Sink& OutputFile::sink() { return *sink_; }

std::unique_ptr<OutputFile> OutputFile::to_descriptor(int fd) {
    return std::unique_ptr<OutputFile>(new OutputFile(nullptr, fd));
}

Result<std::unique_ptr<OutputFile>> OutputFile::open(const std::string& path) {
    auto file = text::PendingFile::open(path, {.streams = true, .refusal = refused_kind});
    if (!file) return std::move(file.error());
    const int fd = file.value()->descriptor();
    return std::unique_ptr<OutputFile>(new OutputFile(std::move(file).value(), fd));
}

Status OutputFile::commit() {
    sink_->flush();
    const int error = sink_->error();
    if (!file_) {
        if (error != 0) return Error::io(error);
        return Status::success();
    }
    if (error != 0) return file_->abandon(error);
    return file_->commit();
}

}  // namespace ribbonfall::danmaku
