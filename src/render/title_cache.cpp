/*
 * Keeps one drawn title raster per look, drawing it on first request and evicting the least
 * recently used ones once their bytes exceed the budget. One mutex guards the slots, the use list
 * and the byte count. Drawing runs outside that mutex, under a lock picked by look, so different
 * looks can draw at once while one look is drawn only once. Evicted pictures live on for callers
 * still holding them.
 */
#include "render/title_cache.hpp"

#include <utility>

namespace ribbonfall::render {

TitleCache::TitleCache(std::size_t looks, std::size_t budget_bytes, Draw draw)
    : budget_(budget_bytes), draw_(std::move(draw)), slots_(looks), drawing_(drawing_locks) {}

// Counts element sizes, not reserved capacity.
std::size_t TitleCache::bytes_of(const TitleRaster& raster) {
    return sizeof(TitleRaster) + raster.coverage.size() * sizeof(std::uint16_t) +
           raster.pixels.size() * sizeof(std::uint32_t) + raster.spans.size() * sizeof(std::pair<int, int>);
}

void TitleCache::forget(Slot& slot) {
    if (!slot.picture) return;
    kept_ -= bytes_of(*slot.picture);
    by_use_.erase(slot.used);
    slot.picture.reset();
}

Result<TitleCache::Picture> TitleCache::get(std::uint32_t look) {
    using R = Result<Picture>;
    // at() throws for a look at or above the count given at construction.
    Slot& slot = slots_.at(look);
    auto kept = [&]() -> Picture {
        std::lock_guard lock(mutex_);
        if (!slot.picture) return nullptr;
        // Marks the look most recently used; eviction takes from the front.
        by_use_.splice(by_use_.end(), by_use_, slot.used);
        return slot.picture;
    };
    if (Picture picture = kept()) return R::success(std::move(picture));
    std::lock_guard drawing(drawing_[look % drawing_locks]);
    // Another thread may have drawn it while this one waited.
    if (Picture picture = kept()) return R::success(std::move(picture));
    auto drawn = draw_(look);
    if (!drawn) return R::failure(drawn.error());
    Picture picture = std::make_shared<const TitleRaster>(std::move(drawn).value());
    std::lock_guard lock(mutex_);
    slot.picture = picture;
    slot.used = by_use_.insert(by_use_.end(), look);
    kept_ += bytes_of(*picture);
    // The newest stays even alone above the budget: its frame needs it anyway.
    while (kept_ > budget_ && by_use_.front() != look) forget(slots_[by_use_.front()]);
    return R::success(std::move(picture));
}

void TitleCache::release(std::uint32_t look) {
    std::lock_guard lock(mutex_);
    forget(slots_.at(look));
}

std::size_t TitleCache::kept_bytes() const {
    std::lock_guard lock(mutex_);
    return kept_;
}

}  // namespace ribbonfall::render
