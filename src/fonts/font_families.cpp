#include "fonts/font_families.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <set>

namespace ribbonfall::fonts {

namespace {

struct PatternRelease {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetRelease {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetRelease {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ConfigRelease {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};

}  // namespace

std::vector<std::string> installed_families() {
    // A configuration of its own: the process-wide one may be in use by a measurer on another thread.
    std::unique_ptr<FcConfig, ConfigRelease> config(FcInitLoadConfigAndFonts());
    if (!config) return {};
    std::unique_ptr<FcPattern, PatternRelease> pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetRelease> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    if (!pattern || !objects) return {};
    std::unique_ptr<FcFontSet, FontSetRelease> list(FcFontList(config.get(), pattern.get(), objects.get()));
    if (!list) return {};
    std::set<std::string> names;
    for (int i = 0; i < list->nfont && names.size() < max_listed_families; ++i) {
        // A font may give its family in several languages; each is a name it answers to.
        FcChar8* name = nullptr;
        for (int n = 0; FcPatternGetString(list->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n) {
            const std::string family(reinterpret_cast<const char*>(name));
            if (!family.empty() && family.size() <= max_family_name_bytes) names.insert(family);
            if (names.size() >= max_listed_families) break;
        }
    }
    return {names.begin(), names.end()};
}

}  // namespace ribbonfall::fonts
