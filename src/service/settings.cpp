/*
 * Builds vendor addresses. choose_vendor_settings picks the override or the compiled-in base and
 * strips trailing slashes, so url() can simply append a path that starts with "/".
 */
#include "service/settings.hpp"

#include <utility>

#ifndef RIBBONFALL_VENDOR_BASE_URL
#error "RIBBONFALL_VENDOR_BASE_URL must be defined by the build"
#endif

namespace ribbonfall::service {

std::string VendorSettings::url(std::string_view path) const {
    std::string out = base_url;
    out += path;
    return out;
}

std::string_view compiled_base_url() { return RIBBONFALL_VENDOR_BASE_URL; }

VendorSettings choose_vendor_settings(std::string_view base_override, std::string ca_file) {
    std::string_view base = base_override.empty() ? compiled_base_url() : base_override;
    while (base.ends_with('/')) base.remove_suffix(1);
    return VendorSettings{std::string(base), std::move(ca_file)};
}

}  // namespace ribbonfall::service
