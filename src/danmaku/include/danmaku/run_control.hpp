#pragma once
// How a long run (writing a large timeline, rendering a video) tells how far
// it got and learns that it should stop. The run calls progress() as it goes
// and checks stopped() between steps; a stopped run removes what it started
// and answers Error::cancelled().

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

namespace ribbonfall::danmaku {

class RunControl {
public:
    using Report = std::function<void(double fraction)>;
    static constexpr std::chrono::milliseconds default_interval{50};

    // Reports nothing and never stops.
    RunControl() = default;
    // `report` hears the fraction done (0 to 1) at most once per interval, and
    // once more at the end; the run stops soon after *stop becomes true.
    RunControl(Report report, const std::atomic<bool>* stop, std::chrono::milliseconds interval = default_interval)
        : report_(std::move(report)), stop_(stop), interval_(interval) {}

    bool stopped() const { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); }

    void progress(double fraction) {
        if (!report_) return;
        const auto now = std::chrono::steady_clock::now();
        if (fraction < 1.0 && reported_ && now - last_ < interval_) return;
        if (fraction >= 1.0 && finished_) return;
        finished_ = fraction >= 1.0;
        reported_ = true;
        last_ = now;
        report_(fraction < 0.0 ? 0.0 : fraction > 1.0 ? 1.0 : fraction);
    }

    // For a loop's step `i`: looks at the flag every 1024 steps only.
    static bool stopped_at(const RunControl* control, std::uint64_t i) {
        return control != nullptr && (i & 1023) == 0 && control->stopped();
    }

private:
    Report report_;
    const std::atomic<bool>* stop_ = nullptr;
    std::chrono::milliseconds interval_ = default_interval;
    std::chrono::steady_clock::time_point last_{};
    bool reported_ = false;
    bool finished_ = false;
};

}  // namespace ribbonfall::danmaku
