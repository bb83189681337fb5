#pragma once
// The long runs in progress (writing a timeline, rendering a video), each with
// its own stop flag, so that the page's cancel reaches whatever is running.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "commands/command_registry.hpp"
#include "danmaku/run_control.hpp"

namespace ribbonfall::app {

class LongRuns {
public:
    // Runs `work` on the calling thread with a control that passes the share
    // done to `report` (at most every 50 ms) and stops once cancel_all() is called.
    commands::Reply run(std::function<void(double fraction)> report,
                        const std::function<commands::Reply(danmaku::RunControl&)>& work);

    // Asks every run in progress to stop; answers how many there were.
    std::size_t cancel_all();

private:
    std::mutex mutex_;
    std::set<std::shared_ptr<std::atomic<bool>>> running_;
};

}  // namespace ribbonfall::app
