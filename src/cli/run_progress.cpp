/*
 * Holds the signal state that a long run polls, and prints the run's progress. StopOnSignals
 * installs one handler for SIGINT and SIGTERM that records the signal number and sets
 * stop_requested, and puts the earlier handlers back when destroyed. stopped_by_signal later turns
 * a failed reply into the shell's 128-plus-signal status. ProgressLine is started with the frame
 * count, shown with fractions done, then ended to close a line left open on a terminal.
 */
#include "run_progress.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace ribbonfall::cli {

std::atomic<bool> stop_requested{false};
volatile std::sig_atomic_t stop_signal = 0;

StopOnSignals::StopOnSignals() {
    // Cleared before the handlers are installed, so a signal heard by an earlier run does not stop
    // this one.
    stop_requested = false;
    stop_signal = 0;
    struct sigaction action {};
    // A lambda that captures nothing converts to the plain function pointer sa_handler needs. It
    // only writes a sig_atomic_t and an atomic.
    action.sa_handler = [](int signal) {
        stop_signal = signal;
        stop_requested.store(true);
    };
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_interrupt_);
    sigaction(SIGTERM, &action, &old_terminate_);
}

StopOnSignals::~StopOnSignals() {
    sigaction(SIGINT, &old_interrupt_, nullptr);
    sigaction(SIGTERM, &old_terminate_, nullptr);
}

std::optional<int> stopped_by_signal(const commands::Reply& reply) {
    // A successful reply wins even if a signal arrived. Otherwise, for example, SIGINT (2) gives
    // 130.
    if (reply.ok || stop_signal == 0) return std::nullopt;
    std::cerr << "cancelled\n";
    return 128 + stop_signal;
}

void ProgressLine::start(std::int64_t frames) {
    frames_ = frames;
    began_ = std::chrono::steady_clock::now();
}

std::string time_left(double elapsed_seconds, double fraction) {
    // The negated comparisons also refuse NaN. For example, 10 s elapsed at 0.25 done gives 10 ×
    // 0.75 / 0.25 = 30, "about 30 s left". std::max keeps the smallest estimate at 1 s.
    if (!(elapsed_seconds >= 1.0) || !(fraction >= 0.01) || fraction >= 1.0) return {};
    const auto seconds = std::max<long long>(1, std::llround(elapsed_seconds * (1.0 - fraction) / fraction));
    char text[64];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "about %lld h %lld min left", seconds / 3600, seconds % 3600 / 60);
    } else if (seconds >= 60) {
        std::snprintf(text, sizeof text, "about %lld min %lld s left", seconds / 60, seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "about %lld s left", seconds);
    }
    return text;
}

void ProgressLine::show(double fraction) {
    // The frame count is rounded from the fraction, for example 0.5 of 300 gives 150. The fps
    // shown is that count over the seconds since start().
    const auto done = static_cast<std::int64_t>(std::llround(fraction * static_cast<double>(frames_)));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    const std::string left = time_left(seconds, fraction);
    char line[200];
    std::snprintf(line, sizeof line, "rendering %d%% (%lld/%lld frames, %.1f fps%s%s)",
                  static_cast<int>(std::floor(fraction * 100.0)), static_cast<long long>(done),
                  static_cast<long long>(frames_), seconds > 0 ? static_cast<double>(done) / seconds : 0.0,
                  left.empty() ? "" : ", ", left.c_str());
    if (terminal_) {
        // "\r" returns to the line start and "\x1b[K" clears what is left of it, so a shorter line
        // leaves no tail. open_ tells end() that a newline is owed.
        std::cerr << "\r" << line << "\x1b[K" << std::flush;
        open_ = true;
    } else {
        std::cerr << line << "\n";
    }
}

void ProgressLine::end() {
    if (open_) std::cerr << "\n";
    open_ = false;
}

}  // namespace ribbonfall::cli
