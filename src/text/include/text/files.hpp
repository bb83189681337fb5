#pragma once
// Reading whole files, with the error text the user sees.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "ribbonfall/result.hpp"

namespace ribbonfall::text {

inline constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;

// What a whole-file read accepts. A regular file is measured before it is
// read; a device or a FIFO is read until it ends or passes the cap.
struct ReadLimits {
    std::uint64_t max_bytes = 256 * mebibyte;
    // Text files hold no NUL byte: one ends the read at once (so /dev/zero is
    // refused after its first block, not after the cap). A file that starts
    // with a UTF-16 byte order mark is read on, for its reader to name.
    bool refuse_nul = false;
    // With refuse_nul: a file whose first bytes this accepts is binary and
    // read whole (within the cap), NUL bytes and all.
    bool (*binary_start)(std::string_view first_bytes) = nullptr;
};

// The file's bytes, or "cannot read PATH: REASON" (a directory is refused with
// "Is a directory" rather than read as empty; a file above the cap with
// "larger than N MiB"; a NUL byte with "PATH:LINE: a NUL byte, not text").
Result<std::string> read_file(const std::filesystem::path& path, const ReadLimits& limits = {});

// The same for an open descriptor (standard input); name stands for it in messages.
Result<std::string> read_descriptor(int fd, std::string_view name, const ReadLimits& limits = {});

// "256 MiB", "2 GiB", or bytes.
std::string byte_size_text(std::uint64_t bytes);

// The 1-based line of a byte offset, a line ending at LF, CR or CRLF.
std::size_t line_of_offset(std::string_view content, std::size_t offset);

}  // namespace ribbonfall::text
