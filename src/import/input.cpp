/*
 * Holds a growing window of bytes read from a file descriptor, or of content already in memory.
 * Every piece read passes through took(), which enforces the size cap, cuts the input at a NUL
 * when asked, and rebuilds window_ over buffer_[start_...]. release() moves start_ forward, and
 * more() compacts buffer_ before appending the next piece. skip() alternates release() and more(),
 * and take_all() reads to the end and hands over buffer_ whole.
 */
#include "input.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/files.hpp"

namespace ribbonfall::import::detail {

Input::Input(int fd, std::string head, std::string name, std::uint64_t max_bytes, bool refuse_nul,
             std::size_t piece_bytes)
    : fd_(fd),
      name_(std::move(name)),
      max_bytes_(max_bytes),
      refuse_nul_(refuse_nul),
      piece_bytes_(std::max<std::size_t>(piece_bytes, 1)),
      buffer_(std::move(head)) {
    // The head counts toward the cap and the NUL check as if it had just been read.
    took(0);
}

void Input::took(std::size_t from) {
    const std::size_t got = buffer_.size() - from;
    total_ += got;
    if (total_ > max_bytes_) {
        throw InputError("cannot read " + name_ + ": larger than " + text::byte_size_text(max_bytes_));
    }
    if (refuse_nul_) {
        if (const void* nul = std::memchr(buffer_.data() + from, '\0', got)) {
            buffer_.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - buffer_.data()));
            // offset_ is the file position of buffer_[start_], so with offset_ 100, start_ 10 and
            // the NUL at index 25, nul_at_ is 115.
            nul_at_ = offset_ + (buffer_.size() - start_);
            ended_ = true;
        }
    }
    // Rebuilt after every read because resizing buffer_ may move its storage.
    window_ = std::string_view(buffer_).substr(start_);
}

void Input::release(std::size_t n) {
    n = std::min(n, window_.size());
    window_.remove_prefix(n);
    offset_ += n;
    // In-memory content has no buffer_, so only the view moves.
    if (fd_ >= 0) start_ += n;
}

bool Input::more() {
    if (ended_) return false;
    // Bytes let go of are dropped once they are at least half the buffer, so
    // moving the rest down costs no more than reading it did.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    const std::size_t from = buffer_.size();
    buffer_.resize(from + piece_bytes_);
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.data() + from, piece_bytes_);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            buffer_.resize(from);
            throw InputError("cannot read " + name_ + ": " + std::strerror(errno));
        }
        buffer_.resize(from + static_cast<std::size_t>(got));
        if (got == 0) {
            ended_ = true;
            // The earlier resize may have reallocated, so the old view would dangle.
            window_ = std::string_view(buffer_).substr(start_);
            return false;
        }
        took(from);
        return true;
    }
}

bool Input::skip(std::uint64_t n) {
    for (;;) {
        const std::uint64_t here = std::min<std::uint64_t>(n, window_.size());
        release(static_cast<std::size_t>(here));
        n -= here;
        // Returns true once n bytes are gone, even if the input has also ended.
        if (n == 0) return true;
        if (!more()) return false;
    }
}

std::string Input::take_all() {
    if (fd_ < 0) {
        std::string all(window_);
        release(window_.size());
        return all;
    }
    // Drops released bytes so the string handed over starts at the window.
    buffer_.erase(0, start_);
    start_ = 0;
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
        const auto size = std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), max_bytes_);
        // One piece more than the rest, so the last read finds the end without growing the buffer.
        if (size > total_) buffer_.reserve(buffer_.size() + static_cast<std::size_t>(size - total_) + piece_bytes_);
    }
    while (more()) {
    }
    std::string all = std::move(buffer_);
    buffer_ = std::string();
    offset_ += all.size();
    window_ = {};
    return all;
}

}  // namespace ribbonfall::import::detail
