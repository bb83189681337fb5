#pragma once

#include <string>
#include <string_view>

#include "ribbonfall/version.hpp"

namespace ribbonfall::service {

inline constexpr std::string_view products_path = "/api/products";
inline constexpr std::string_view tracker_path = "/api/tracker";
inline constexpr std::string_view feedback_path = "/api/feedback";

// Where the vendor service is and which extra CA bundle to trust. Decided once
// at start-up and handed to every call that talks to the service.
struct VendorSettings {
    std::string base_url;  // scheme and host (and port), no trailing "/"
    std::string ca_file;   // PEM bundle for TLS; empty: the system's trust store only

    // base_url followed by path, which starts with "/".
    std::string url(std::string_view path) const;
};

// The base address this build was made with (CMake's RIBBONFALL_VENDOR_BASE_URL).
std::string_view compiled_base_url();

// The compiled-in base address, or base_override when it is not empty (tests
// and development runs point at a local service that way), without trailing
// "/"; ca_file as given.
VendorSettings choose_vendor_settings(std::string_view base_override, std::string ca_file);

}  // namespace ribbonfall::service
