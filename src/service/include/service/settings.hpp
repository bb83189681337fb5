#pragma once

#include <string>
#include <string_view>

#include "ribbonfall/version.hpp"

namespace ribbonfall::service {

inline constexpr std::string_view products_path = "/api/products";
inline constexpr std::string_view tracker_path = "/api/tracker";
inline constexpr std::string_view feedback_path = "/api/feedback";

// Where the vendor service is and which extra CA bundle to trust.
struct VendorSettings {
    std::string base_url;  // scheme and host (and port), no trailing "/"
    std::string ca_file;   // PEM bundle for TLS; empty: the system's trust store only

    // base_url followed by path, which starts with "/".
    std::string url(std::string_view path) const;
};

// The base address this build was made with.
std::string_view compiled_base_url();

// The compiled-in base address, unless the environment variable
// RIBBONFALL_VENDOR_BASE_URL names another; RIBBONFALL_CA_FILE names the CA bundle.
// Read at every call so tests and development runs can point at a local service.
VendorSettings vendor_settings();

}  // namespace ribbonfall::service
