#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ribbonfall/result.hpp"
#include "service/http_client.hpp"
#include "service/settings.hpp"

namespace ribbonfall::service {

// True only for an https address on the vendor service: the base address
// followed by "/" and anything, with the same host and port and no user part.
bool is_vendor_address(std::string_view url, std::string_view base_url);

struct PageHttpResponse {
    long status = 0;
    std::string status_text;  // standard reason phrase
    HttpHeaders headers;
    std::string body;
};

// The page's own HTTP operation. Addresses outside the vendor service are
// refused with "url not allowed on the configured scope: <url>" before
// anything is sent; so is a redirect that would leave it. A body longer than
// max_body_bytes is an error. Blocks until the whole body has been read;
// meant for a background thread.
Result<PageHttpResponse> http_fetch_for_page(const VendorSettings& settings, std::string_view method,
                                             std::string_view url, const HttpHeaders& headers,
                                             std::optional<std::string> body);

}  // namespace ribbonfall::service
