/*
 * Checks that choose_vendor_settings uses the compiled-in base for an empty override and otherwise
 * the override with trailing slashes removed, and that it passes the CA file through unchanged.
 */
#include <gtest/gtest.h>

#include "service/settings.hpp"

namespace ribbonfall::service {
namespace {

TEST(VendorSettings, OverrideReplacesTheCompiledBase) {
    const std::string compiled(compiled_base_url());
    // The compiled base must be https, because is_vendor_address allows no other scheme.
    EXPECT_TRUE(compiled.starts_with("https://")) << compiled;
    struct Case {
        std::string_view base_override;
        std::string expected_base;
    };
    const Case cases[] = {
        {"", compiled},
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443"},
        {"https://127.0.0.1:8443/", "https://127.0.0.1:8443"},
        {"https://127.0.0.1:8443//", "https://127.0.0.1:8443"},
    };
    for (const auto& c : cases) {
        const auto settings = choose_vendor_settings(c.base_override, "/tmp/test-ca.pem");
        EXPECT_EQ(settings.base_url, c.expected_base) << "override: " << c.base_override;
        EXPECT_EQ(settings.ca_file, "/tmp/test-ca.pem");
        EXPECT_EQ(settings.url(products_path), c.expected_base + "/api/products");
    }
    // An empty CA file stays empty.
    EXPECT_EQ(choose_vendor_settings("", "").ca_file, "");
}

}  // namespace
}  // namespace ribbonfall::service
