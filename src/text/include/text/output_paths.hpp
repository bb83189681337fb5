#pragma once
// What every writer that replaces a file or folder by rename shares: the real
// path behind links, the temporary name beside the target, clearing
// temporaries a killed run left, syncing a folder, and errors that name the
// file and its folder.

#include <chrono>
#include <string>

#include "ribbonfall/result.hpp"

namespace ribbonfall::text {

// "." for a bare name, "/" for a name at the root.
std::string directory_of(const std::string& path);
std::string name_of(const std::string& path);

// Follows symbolic links (dangling ones included) to the path really written;
// the error is an I/O one with its errno.
Result<std::string> resolve_links(std::string path);

// "DIR/.NAME.<16 hex digits>.tmp", the name at most 128 bytes of the target's.
std::string temporary_beside(const std::string& target);

// Whether a file name is one temporary_beside gives for target.
bool is_temporary_of(const std::string& name, const std::string& target);

// How old a temporary must be before a later run takes it for a leftover: no
// run that is still going leaves one untouched that long.
inline constexpr std::chrono::hours stale_temporary_age{24};

// Removes, beside target, the temporaries of its name last changed more than
// `age` ago: regular files, and folders holding only regular files. Anything
// else is left alone. Returns how many went.
std::size_t remove_stale_temporaries(const std::string& target,
                                     std::chrono::seconds age = std::chrono::seconds(stale_temporary_age));

// Removes a folder of ours and the regular files in it, at once.
void remove_folder(const std::string& folder);

// Removes such a folder: one of many files in another process (so a stop need
// not wait for it, and the removal outlives the program), a small one at once
// or when no process can be started. The folder should already have a name
// no one else uses.
void remove_folder_in_background(const std::string& folder);

// fsync of a folder; 0 or the errno value (a file system that cannot sync a
// folder, EINVAL, counts as done).
int sync_directory(const std::string& directory);

// "cannot write NAME in FOLDER: REASON" for the target path.
std::string cannot_write(const std::string& target, int error);

}  // namespace ribbonfall::text
