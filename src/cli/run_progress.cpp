#include "run_progress.hpp"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace ribbonfall::cli {

std::atomic<bool> stop_requested{false};
volatile std::sig_atomic_t stop_signal = 0;

StopOnSignals::StopOnSignals() {
    stop_requested = false;
    stop_signal = 0;
    struct sigaction action {};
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
    if (reply.ok || stop_signal == 0) return std::nullopt;
    std::cerr << "cancelled\n";
    return 128 + stop_signal;
}

void ProgressLine::start(std::int64_t frames) {
    frames_ = frames;
    began_ = std::chrono::steady_clock::now();
}

void ProgressLine::show(double fraction) {
    const auto done = static_cast<std::int64_t>(std::llround(fraction * static_cast<double>(frames_)));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    char line[160];
    std::snprintf(line, sizeof line, "rendering %d%% (%lld/%lld frames, %.1f fps)",
                  static_cast<int>(std::floor(fraction * 100.0)), static_cast<long long>(done),
                  static_cast<long long>(frames_), seconds > 0 ? static_cast<double>(done) / seconds : 0.0);
    if (terminal_) {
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
