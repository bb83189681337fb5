/*
 * Each long run's stop flag sits in a mutex-guarded set only while its work runs, so cancel_all
 * reaches exactly the runs live at that moment.
 */
#include "app/long_runs.hpp"

namespace ribbonfall::app {

commands::Reply LongRuns::run(std::function<void(double fraction)> report,
                              const std::function<commands::Reply(danmaku::RunControl&)>& work) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(mutex_);
        running_.insert(stop);
    }
    danmaku::RunControl control(std::move(report), stop.get());
    // Done's destructor removes the flag on every exit from run, a throw from work included, so a
    // later cancel_all never counts a finished run.
    struct Done {
        LongRuns& runs;
        const std::shared_ptr<std::atomic<bool>>& stop;
        ~Done() {
            std::lock_guard lock(runs.mutex_);
            runs.running_.erase(stop);
        }
    } done{*this, stop};
    return work(control);
}

std::size_t LongRuns::cancel_all() {
    std::lock_guard lock(mutex_);
    for (const auto& stop : running_) stop->store(true, std::memory_order_relaxed);
    return running_.size();
}

}  // namespace ribbonfall::app
