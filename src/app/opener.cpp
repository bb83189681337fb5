/*
 * Opens addresses by spawning the platform opener (open on macOS, xdg-open elsewhere) with
 * posix_spawnp and waiting for it to exit, once the address's scheme is on the allowed list. Every
 * failure, whether a refused scheme, a spawn error, a non-zero exit or a signal, becomes an Error
 * with cause cannot_open.
 */
#include "app/opener.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace ribbonfall::app {

std::string scheme_of(std::string_view url) {
    auto colon = url.find(':');
    // No colon, or a colon first (":x"), means there is no scheme.
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme) {
        // Any character other than a letter, digit, '+', '-' or '.' before the first colon means
        // there is no scheme: "a b:c" gives "".
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // A scheme must start with a letter, so "1http:x" gives "".
    return std::isalpha(static_cast<unsigned char>(scheme[0])) ? scheme : std::string();
}

namespace {

// Every failure to open something, whatever the reason, under one cause the page names.
Error cannot_open(std::string message) {
    Error error(std::move(message));
    error.because("cannot_open");
    return error;
}

}  // namespace

Status open_with_system(const std::string& url, std::initializer_list<std::string_view> schemes) {
    const std::string scheme = scheme_of(url);
    // An empty scheme matches no entry of the lists passed in this file, so an address without a
    // scheme is refused here.
    if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end()) {
        std::string allowed;
        for (auto s : schemes) allowed += (allowed.empty() ? "" : ", ") + std::string(s);
        return cannot_open("refusing to open \"" + url + "\": only " + allowed + " addresses are opened");
    }
#if defined(__APPLE__)
    const char* program = "open";
#else
    const char* program = "xdg-open";
#endif
    // One argument, no shell. The scheme check above means the address starts
    // with a letter, so the opener cannot take it for an option.
    std::string address = url;
    char* argv[] = {const_cast<char*>(program), address.data(), nullptr};
    pid_t pid;
    int spawn_error = ::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (spawn_error != 0) return cannot_open(std::string(program) + ": " + std::strerror(spawn_error));
    int status = 0;
    // A wait interrupted by a signal is retried; any other waitpid error is reported with its
    // errno text.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return cannot_open(std::string(program) + ": " + std::strerror(errno));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Status::success();
    if (WIFEXITED(status))
        return cannot_open(std::string(program) + " exited with status " + std::to_string(WEXITSTATUS(status)));
    return cannot_open(std::string(program) + " was ended by signal " + std::to_string(WTERMSIG(status)));
}

Status open_address(const std::string& url) { return open_with_system(url, {"http", "https", "mailto", "tel"}); }

}  // namespace ribbonfall::app
