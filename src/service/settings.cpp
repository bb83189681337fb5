#include "service/settings.hpp"

#include <cstdlib>

#ifndef RIBBONFALL_VENDOR_BASE_URL
#error "RIBBONFALL_VENDOR_BASE_URL must be defined by the build"
#endif

namespace ribbonfall::service {
namespace {

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string without_trailing_slashes(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

std::string VendorSettings::url(std::string_view path) const {
    std::string out = base_url;
    out += path;
    return out;
}

std::string_view compiled_base_url() { return RIBBONFALL_VENDOR_BASE_URL; }

VendorSettings vendor_settings() {
    std::string base = env_text("RIBBONFALL_VENDOR_BASE_URL");
    if (base.empty()) base = std::string(compiled_base_url());
    return VendorSettings{without_trailing_slashes(std::move(base)), env_text("RIBBONFALL_CA_FILE")};
}

}  // namespace ribbonfall::service
