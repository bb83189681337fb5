#pragma once
// What a long command-line run shows and hears: its progress line, and
// Ctrl-C or SIGTERM, which stop it.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>

#include "commands/command_registry.hpp"

namespace ribbonfall::cli {

// Set by SIGINT or SIGTERM while a StopOnSignals lives: the run stops and
// removes its unfinished output.
extern std::atomic<bool> stop_requested;
extern volatile std::sig_atomic_t stop_signal;

// Catches SIGINT and SIGTERM while it lives (clearing what an earlier run
// heard), and gives them back after.
class StopOnSignals {
public:
    StopOnSignals();
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

private:
    struct sigaction old_interrupt_ {};
    struct sigaction old_terminate_ {};
};

// A run a signal stopped: "cancelled" on standard error, and the status the
// shell reports for a process the signal ended; nullopt otherwise.
std::optional<int> stopped_by_signal(const commands::Reply& reply);

// The time a run still needs at the pace it has kept: "about 1 min 7 s left";
// empty under a second's run or under 1% done, and once done.
std::string time_left(double elapsed_seconds, double fraction);

// "rendering 42% (123/300 frames, 57.3 fps, about 12 s left)" on standard
// error: rewritten in place on a terminal, else one line each time it is shown.
class ProgressLine {
public:
    explicit ProgressLine(bool terminal) : terminal_(terminal) {}
    void start(std::int64_t frames);
    void show(double fraction);
    void end();

private:
    bool terminal_;
    bool open_ = false;
    std::int64_t frames_ = 0;
    std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
};

}  // namespace ribbonfall::cli
