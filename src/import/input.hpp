#pragma once
// A comment file's bytes as the streaming readers (tables, protobuf) see
// them: a window onto the file that starts where the reader last let go and
// grows a piece at a time, so a large file is never held whole.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ribbonfall::import::detail {

// A file that cannot be read on (a read error, past the size cap); what() is
// the whole message, "cannot read FILE: reason".
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Input {
public:
    // Content already in memory: the window is all of it, and nothing follows.
    explicit Input(std::string_view content) : window_(content), ended_(true) {}

    // The rest of the open file fd after `head` (its first bytes, already
    // read), at most max_bytes in all, read piece_bytes at a time. With
    // refuse_nul, the input ends before a NUL byte and nul_at() tells where
    // it was. fd stays the caller's.
    Input(int fd, std::string head, std::string name, std::uint64_t max_bytes, bool refuse_nul,
          std::size_t piece_bytes = std::size_t{1} << 20);

    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // The bytes read and not let go of yet.
    std::string_view window() const { return window_; }
    // Where the window starts in the file.
    std::uint64_t offset() const { return offset_; }
    // Whether nothing follows the window.
    bool ended() const { return ended_; }
    // The offset of the NUL byte that ended a text file, if one did.
    std::optional<std::uint64_t> nul_at() const { return nul_at_; }

    // Lets go of the window's first n bytes (n <= window().size()).
    void release(std::size_t n);

    // Reads the next piece onto the window's end; false once the input has
    // ended. Throws InputError.
    bool more();

    // Lets go of n bytes from the window's start on, reading past its end as
    // needed; false if the input ends first.
    bool skip(std::uint64_t n);

    // Reads to the end and hands over the whole window (for the readers that
    // need the whole file); the input is then empty.
    std::string take_all();

private:
    // Checks the bytes of buffer_ from `from` on, just read, and adds them to the window.
    void took(std::size_t from);

    int fd_ = -1;
    std::string name_;
    std::uint64_t max_bytes_ = 0;
    bool refuse_nul_ = false;
    std::size_t piece_bytes_ = 0;
    std::string buffer_;  // holds the window for a file: buffer_[start_...]
    std::size_t start_ = 0;
    std::string_view window_;
    std::uint64_t offset_ = 0;
    std::uint64_t total_ = 0;  // bytes read from the file, head included
    bool ended_ = false;
    std::optional<std::uint64_t> nul_at_;
};

}  // namespace ribbonfall::import::detail
