#include "danmaku/file_output.hpp"

#include "text/hex.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

namespace danmaku {

namespace {

constexpr std::size_t write_buffer_bytes = 1 << 20;
constexpr int max_link_hops = 40;
// Keeps the temporary name within the file-name limit for long targets.
constexpr std::size_t max_temp_stem_bytes = 128;

std::string directory_of(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links (dangling ones included) to the path that is really written.
Result<std::string, int> resolve_links(std::string path) {
    for (int hop = 0; hop < max_link_hops; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return errno;
        std::string link(target.data(), static_cast<std::size_t>(n));
        path = (!link.empty() && link[0] == '/') ? link : directory_of(path) + "/" + link;
    }
    return ELOOP;
}

std::string random_suffix() {
    std::random_device device;
    std::string s;
    for (int i = 0; i < 4; ++i) {
        unsigned v = device();
        for (int k = 0; k < 4; ++k, v >>= 4) s += ribbonfall::text::hex_digits[v & 15];
    }
    return s;
}

}  // namespace

class AtomicFile::FdSink final : public text_form::Sink {
public:
    explicit FdSink(int fd) : Sink(nullptr, write_buffer_bytes), fd_(fd), storage_(new char[write_buffer_bytes]) {
        buffer_ = storage_.get();
    }
    int error() const { return error_; }

private:
    void drain() override {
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
    std::unique_ptr<char[]> storage_;
    int error_ = 0;
};

AtomicFile::AtomicFile(int fd, std::string temp_path, std::string target_path)
    : fd_(fd),
      temp_path_(std::move(temp_path)),
      target_path_(std::move(target_path)),
      sink_(std::make_unique<FdSink>(fd)) {}

text_form::Sink& AtomicFile::sink() { return *sink_; }

AtomicFile::~AtomicFile() {
    if (!done_) discard();
}

void AtomicFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(temp_path_.c_str());
    done_ = true;
}

Result<std::unique_ptr<AtomicFile>, DanmakuError> AtomicFile::create(const std::string& path) {
    auto resolved = resolve_links(path);
    if (!resolved) return DanmakuError::io(resolved.error());
    const std::string& target = resolved.value();
    if (target.empty() || target.back() == '/') return DanmakuError::io(EISDIR);

    struct stat existing;
    bool replacing = ::stat(target.c_str(), &existing) == 0;
    if (replacing) {
        if (S_ISDIR(existing.st_mode)) return DanmakuError::io(EISDIR);
        // Replacing by rename would bypass the file's own write permission.
        if (::access(target.c_str(), W_OK) != 0) return DanmakuError::io(errno);
    }

    const std::string stem = name_of(target).substr(0, max_temp_stem_bytes);
    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = directory_of(target) + "/." + stem + "." + random_suffix() + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return DanmakuError::io(errno);
    }
    if (fd < 0) return DanmakuError::io(EEXIST);

    if (replacing) {
        // Keep the replaced file's permissions and, where allowed, its owner.
        ::fchmod(fd, existing.st_mode & 07777);
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) { /* not ours to change */
        }
    }
    return std::unique_ptr<AtomicFile>(new AtomicFile(fd, std::move(temp), target));
}

std::optional<DanmakuError> AtomicFile::commit() {
    sink_->flush();
    int error = sink_->error();
    if (error == 0 && ::close(fd_) != 0)
        error = errno;
    else if (error != 0)
        ::close(fd_);
    fd_ = -1;
    if (error == 0 && ::rename(temp_path_.c_str(), target_path_.c_str()) != 0) error = errno;
    if (error != 0) {
        discard();
        return DanmakuError::io(error);
    }
    done_ = true;
    return std::nullopt;
}

}  // namespace danmaku
