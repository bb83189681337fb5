#pragma once
// Drawn titles kept for the frames that show them, within a byte budget.
// Plain C++: how a title is drawn is the caller's (a callback), so the cache
// stays the same whatever draws the pictures.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "render/compositor.hpp"
#include "ribbonfall/result.hpp"

namespace ribbonfall::render {

class TitleCache {
public:
    // Draws look number `look`; an error ends the render with its text.
    using Draw = std::function<Result<TitleRaster>(std::uint32_t look)>;
    using Picture = std::shared_ptr<const TitleRaster>;

    // `looks` pictures may be asked for, numbered from 0.
    TitleCache(std::size_t looks, std::size_t budget_bytes, Draw draw);

    // The look's picture, drawn now unless kept. Safe from several threads;
    // one look is drawn by one thread at a time. The picture stays valid for
    // as long as the caller holds it, even once the cache lets it go: past the
    // budget, the pictures used longest ago go first.
    Result<Picture> get(std::uint32_t look);
    // No frame still to draw shows the look: its picture goes now.
    void release(std::uint32_t look);

    // Bytes of the pictures kept.
    std::size_t kept_bytes() const;
    static std::size_t bytes_of(const TitleRaster& raster);

private:
    struct Slot {
        Picture picture;
        std::list<std::uint32_t>::iterator used;  // valid while picture is set
    };
    void forget(Slot& slot);  // with mutex_ held

    static constexpr std::size_t drawing_locks = 64;
    std::size_t budget_;
    Draw draw_;
    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    std::list<std::uint32_t> by_use_;  // front: used longest ago
    std::size_t kept_ = 0;
    // Striped, so that a look is drawn once however many threads want it.
    std::vector<std::mutex> drawing_;
};

}  // namespace ribbonfall::render
