/*
 * Reads a whole file or descriptor into a string under ReadLimits. Errors name the file and carry
 * the system error number or a cause. read_open does the work for both entry points. It stats the
 * descriptor, refuses folders and checks a regular file's size up front. It then reads in 64 KiB
 * chunks, counting bytes against the cap and stopping at the first NUL when text is required.
 */
#include "text/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace ribbonfall::text {
namespace {

// "cannot read NAME: REASON", with the system's error number or the cause as data.
Result<std::string> cannot_read(std::string_view name, const std::string& reason, int os_error = 0,
                                std::string cause = {}) {
    Error error("cannot read " + std::string(name) + ": " + reason);
    error.in_file(std::string(name)).because(std::move(cause)).with_system_error(os_error);
    return Result<std::string>::failure(std::move(error));
}

Result<std::string> cannot_read(std::string_view name, int os_error) {
    return cannot_read(name, std::strerror(os_error), os_error);
}

Result<std::string> read_open(int fd, std::string_view name, const ReadLimits& limits) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return cannot_read(name, errno);
    if (S_ISDIR(info.st_mode)) return cannot_read(name, EISDIR);
    const auto too_large = [&] {
        return cannot_read(name, "larger than " + byte_size_text(limits.max_bytes), 0, "too_large");
    };
    std::string content;
    bool refuse_nul = limits.refuse_nul;
    try {
        if (S_ISREG(info.st_mode)) {
            // The stated size is checked before any read and reserved; the check on every chunk
            // below still holds if the file grows meanwhile.
            if (static_cast<std::uint64_t>(info.st_size) > limits.max_bytes) return too_large();
            content.reserve(static_cast<std::size_t>(info.st_size));
        }
        char chunk[65536];
        for (;;) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got == 0) break;
            if (got < 0) {
                // A read interrupted by a signal is retried, not reported.
                if (errno == EINTR) continue;
                return cannot_read(name, errno);
            }
            const auto n = static_cast<std::size_t>(got);
            if (content.size() + n > limits.max_bytes) return too_large();
            // UTF-16 holds NUL bytes: a file that says it is UTF-16 is read
            // whole (within the cap), for its reader to name the encoding.
            const bool utf16 =
                content.empty() && n >= 2 &&
                ((chunk[0] == '\xFF' && chunk[1] == '\xFE') || (chunk[0] == '\xFE' && chunk[1] == '\xFF'));
            if (utf16) refuse_nul = false;
            if (content.empty() && limits.binary_start && limits.binary_start(std::string_view(chunk, n))) {
                refuse_nul = false;
            }
            if (refuse_nul) {
                if (const void* nul = std::memchr(chunk, '\0', n)) {
                    const auto at = static_cast<std::size_t>(static_cast<const char*>(nul) - chunk);
                    content.append(chunk, at);
                    const std::size_t line = line_of_offset(content, content.size());
                    Error error(std::string(name) + ":" + std::to_string(line) + ": a NUL byte, not text");
                    error.in_file(std::string(name)).at_line(line).because("not_text");
                    return Result<std::string>::failure(std::move(error));
                }
            }
            content.append(chunk, n);
        }
    } catch (const std::bad_alloc&) {
        // Growing the string can throw bad_alloc, which comes back here as an ordinary read error.
        return cannot_read(name, "not enough memory", 0, "no_memory");
    }
    return Result<std::string>::success(std::move(content));
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path, const ReadLimits& limits) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return cannot_read(path.string(), errno);
    Result<std::string> content = read_open(fd, path.string(), limits);
    ::close(fd);
    return content;
}

Result<std::string> read_descriptor(int fd, std::string_view name, const ReadLimits& limits) {
    return read_open(fd, name, limits);
}

std::string byte_size_text(std::uint64_t bytes) {
    // Whole GiB come first, then whole MiB, else bytes: 268435456 gives "256 MiB", 1536 MiB gives
    // "1536 MiB", and 1000 gives "1000 bytes".
    if (bytes >= (mebibyte << 10) && bytes % (mebibyte << 10) == 0) return std::to_string(bytes >> 30) + " GiB";
    if (bytes >= mebibyte && bytes % mebibyte == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

std::size_t line_of_offset(std::string_view content, std::size_t offset) {
    offset = std::min(offset, content.size());
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (content[i] == '\n' || (content[i] == '\r' && (i + 1 >= content.size() || content[i + 1] != '\n'))) ++line;
    }
    return line;
}

}  // namespace ribbonfall::text
