/*
 * Loads the fonts module on demand and wraps each of its C entry points in a C++ call that returns
 * a Result. Each loader resolves its entry by name through load_module_entry and fails with that
 * error when the module or symbol is missing. It then calls the entry and moves what it gives into
 * C++ types. A notice crosses the C boundary as a function pointer together with a heap-held
 * std::function as its context. Loaded keeps that context alive for as long as the measurer that
 * calls it.
 */
#include "fonts/module.hpp"

#include "ribbonfall/modules.hpp"

namespace ribbonfall::fonts {

namespace {

// Keeps the notice alive as long as the measurer that calls it.
class Loaded final : public danmaku::TextMetrics {
public:
    // Loaded takes ownership of inner, which the module allocated with new.
    Loaded(danmaku::TextMetrics* inner, std::unique_ptr<std::function<void(const std::string&)>> notice)
        : notice_(std::move(notice)), inner_(inner) {}
    danmaku::TextBox measure(std::string_view text, double pixel_size) override {
        return inner_->measure(text, pixel_size);
    }
    danmaku::MeasuredFont* measured_font() override { return inner_->measured_font(); }

private:
    // Declared before inner_, so it is destroyed after it: the measurer never outlives the notice
    // it may call.
    std::unique_ptr<std::function<void(const std::string&)>> notice_;
    std::unique_ptr<danmaku::TextMetrics> inner_;
};

}  // namespace

Result<std::unique_ptr<danmaku::TextMetrics>> load_font_metrics(const std::string& family,
                                                                std::function<void(const std::string&)> notice) {
    using R = Result<std::unique_ptr<danmaku::TextMetrics>>;
    auto entry = load_module_entry<ModuleEntry>(module_file, module_entry);
    if (!entry) return R::failure(entry.error());
    // Heap-held, so the context pointer given to the module stays valid after the unique_ptr moves
    // into Loaded.
    auto held = std::make_unique<std::function<void(const std::string&)>>(std::move(notice));
    // A lambda without captures converts to the plain function pointer that NoticeFunction
    // requires.
    auto forward = [](void* context, const char* remark) {
        auto* callback = static_cast<std::function<void(const std::string&)>*>(context);
        // An empty std::function would throw if called, so a caller without a notice hears
        // nothing.
        if (*callback) (*callback)(remark);
    };
    danmaku::TextMetrics* inner = entry.value()(family.c_str(), forward, held.get());
    return R::success(std::make_unique<Loaded>(inner, std::move(held)));
}

Result<std::vector<std::string>> load_font_families() {
    using R = Result<std::vector<std::string>>;
    auto entry = load_module_entry<FamiliesEntry>(module_file, families_entry);
    if (!entry) return R::failure(entry.error());
    std::vector<std::string> families;
    // The callback appends each family to the vector passed as the context, in the order the
    // module gives them.
    entry.value()(
        [](void* context, const char* family) { static_cast<std::vector<std::string>*>(context)->push_back(family); },
        &families);
    return R::success(std::move(families));
}

Result<std::unique_ptr<TextShaper>> load_text_shaper(const std::string& family) {
    using R = Result<std::unique_ptr<TextShaper>>;
    auto entry = load_module_entry<ShaperEntry>(module_file, shaper_entry);
    if (!entry) return R::failure(entry.error());
    // The entry gives null when no font can be loaded, which is still a success with an empty
    // pointer.
    return R::success(std::unique_ptr<TextShaper>(entry.value()(family.c_str())));
}

Result<MissingGlyphs> load_missing_glyphs(const TextAt& text_at, std::size_t text_count) {
    using R = Result<MissingGlyphs>;
    auto entry = load_module_entry<MissingGlyphsEntry>(module_file, missing_glyphs_entry);
    if (!entry) return R::failure(entry.error());
    MissingGlyphs found;
    // The module fills found through the pointer; the TextAt is passed by address and stays alive
    // for the whole call.
    entry.value()(&text_at, text_count, &found);
    return R::success(std::move(found));
}

}  // namespace ribbonfall::fonts
