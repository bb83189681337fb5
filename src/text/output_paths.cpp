/*
 * Path helpers for writing output beside its target: links are followed by hand, hidden
 * temporaries named "." + target name + "." + 16 hex digits + ".tmp" are made and recognised in
 * the target's folder, old ones are swept, folders are removed inline or by a spawned rm, and
 * folders are synced after renames. temporary_beside and is_temporary_of must agree on that name
 * format, so both use the same stem cap and digit count.
 */
#include "text/output_paths.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "text/hex.hpp"

extern char** environ;

namespace ribbonfall::text {
namespace {

// After this many links in a row, resolve_links gives up with ELOOP.
constexpr int max_link_hops = 40;
// Keeps the temporary name within the file-name limit for long targets.
constexpr std::size_t max_temp_stem_bytes = 128;
// Must be a multiple of 4: each random draw gives four hex digits, so 16 digits take 4 draws (64
// random bits).
constexpr std::size_t suffix_digits = 16;

// Lowercase only, so a name with uppercase digits is never taken for a temporary.
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A folder holding nothing but regular files (a leftover image sequence).
bool holds_only_files(const std::string& folder) {
    // An unreadable folder, a symlink or a subfolder inside gives false; the scan stops at the
    // first entry that is not a regular file.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool only_files = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (::lstat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            only_files = false;
            break;
        }
    }
    ::closedir(dir);
    return only_files;
}

// Few enough entries to remove at once (a few milliseconds), so a short run
// leaves nothing behind even for a moment.
bool holds_few_entries(const std::string& folder) {
    constexpr std::size_t few = 1000;
    DIR* dir = ::opendir(folder.c_str());
    // An unreadable folder counts as few, so the caller tries to remove it directly.
    if (!dir) return true;
    std::size_t count = 0;
    while (count <= few && ::readdir(dir)) ++count;
    ::closedir(dir);
    // The count includes "." and "..", and reading stops after 1001 entries, so a huge folder is
    // never read through.
    return count <= few;
}

}  // namespace

std::string directory_of(const std::string& path) {
    // "out.json" gives "." and "/a/b.json" gives "/a".
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

std::string name_of(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Each link is followed one hop at a time; the first path that is not a link, or that lstat cannot
// read (such as a file not made yet), is returned as it is.
Result<std::string> resolve_links(std::string path) {
    for (int hop = 0; hop < max_link_hops; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return Result<std::string>::success(path);
        // st_size can be 0 for some links, so PATH_MAX bytes are used then; the extra byte is room
        // beyond the link text, since readlink adds no terminator.
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return Result<std::string>::failure(Error::io(errno));
        std::string link(target.data(), static_cast<std::size_t>(n));
        // A relative link is read against its own folder: "/out/x.json" pointing to "../y.json"
        // becomes "/out/../y.json".
        path = (!link.empty() && link[0] == '/') ? link : directory_of(path) + "/" + link;
    }
    return Result<std::string>::failure(Error::io(ELOOP));
}

// "/out/film.mp4" gives "/out/.film.mp4.<16 hex digits>.tmp"; only the first 128 bytes of the
// target's name are used.
std::string temporary_beside(const std::string& target) {
    std::random_device device;
    std::string suffix;
    for (std::size_t i = 0; i < suffix_digits / 4; ++i) {
        unsigned v = device();
        for (int k = 0; k < 4; ++k, v >>= 4) suffix += hex_digits[v & 15];
    }
    std::string temp = directory_of(target);
    temp += "/.";
    temp.append(name_of(target), 0, max_temp_stem_bytes);
    temp += '.';
    temp += suffix;
    temp += ".tmp";
    return temp;
}

bool is_temporary_of(const std::string& name, const std::string& target) {
    std::string stem(1, '.');
    stem.append(name_of(target), 0, max_temp_stem_bytes);
    stem += '.';
    const std::string_view tail = ".tmp";
    // The exact length check rules out any name with more or fewer than 16 characters between the
    // stem and ".tmp".
    if (name.size() != stem.size() + suffix_digits + tail.size() || !name.starts_with(stem) || !name.ends_with(tail)) {
        return false;
    }
    for (std::size_t i = 0; i < suffix_digits; ++i) {
        if (!is_hex_digit(name[stem.size() + i])) return false;
    }
    return true;
}

// Names are collected first and removed after the folder is closed, so nothing is deleted while
// the directory is still being read. Only temporaries older than age are taken, and only regular
// files or folders holding only regular files; the count includes a folder only if it is gone
// afterwards.
std::size_t remove_stale_temporaries(const std::string& target, std::chrono::seconds age) {
    const std::string folder = directory_of(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    // Anything modified at or after this moment is treated as still in use.
    const std::time_t before = std::time(nullptr) - static_cast<std::time_t>(age.count());
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!is_temporary_of(name, target)) continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || st.st_mtime >= before) continue;
        if (S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && holds_only_files(path))) stale.push_back(path);
    }
    ::closedir(dir);
    std::size_t removed = 0;
    for (const std::string& path : stale) {
        struct stat st;
        // Looked at again, since the entry may have changed after the scan.
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            if (::unlink(path.c_str()) == 0) ++removed;
        } else if (S_ISDIR(st.st_mode)) {
            remove_folder(path);
            if (::access(path.c_str(), F_OK) != 0) ++removed;
        }
    }
    return removed;
}

// Only unlinks the folder's direct entries; if any remain, the rmdir fails quietly and the folder
// stays.
void remove_folder(const std::string& folder) {
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            ::unlink((folder + "/" + name).c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(folder.c_str());
}

void remove_folder_in_background(const std::string& folder) {
    // Up to about a thousand entries are removed at once, so nothing is left behind.
    if (holds_few_entries(folder)) {
        remove_folder(folder);
        return;
    }
    // rm in a process of its own: it goes on after this program ends, and
    // posix_spawn is safe in a program with threads.
    std::string rm = "rm";
    std::string flags = "-rf";
    std::string end_of_options = "--";
    std::string path = folder;
    // "--" keeps a path beginning with '-' from being read as an option.
    char* argv[] = {rm.data(), flags.data(), end_of_options.data(), path.data(), nullptr};
    pid_t pid = 0;
    // If rm cannot be started, the folder is removed here instead.
    if (::posix_spawnp(&pid, "rm", nullptr, nullptr, argv, environ) != 0) {
        remove_folder(folder);
        return;
    }
    // Reaped by a thread of its own, so no zombie stays while a window runs on.
    try {
        // A failure to start the thread is caught, so the removal never throws to its caller.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
    }
}

// Returns 0 or the errno value; EINVAL from fsync is ignored, since some file systems cannot sync
// a directory.
int sync_directory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = 0;
    if (::fsync(fd) != 0 && errno != EINVAL) error = errno;
    ::close(fd);
    return error;
}

std::string cannot_write(const std::string& target, int error) {
    std::string path = target;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Trailing slashes are dropped first, so "/out/frames/" reads "cannot write frames in /out:
    // ...".
    return "cannot write " + name_of(path) + " in " + directory_of(path) + ": " + std::strerror(error);
}

}  // namespace ribbonfall::text
