#include <gtest/gtest.h>

#include "service/settings.hpp"
#include "stand_in_process.hpp"

namespace ribbonfall::service {
namespace {

using testing::ScopedEnv;

TEST(VendorSettings, CompiledBaseAddressIsUsedWithoutOverride) {
    ScopedEnv base("RIBBONFALL_VENDOR_BASE_URL", std::nullopt);
    ScopedEnv ca("RIBBONFALL_CA_FILE", std::nullopt);
    const auto settings = vendor_settings();
    EXPECT_TRUE(compiled_base_url().starts_with("https://")) << compiled_base_url();
    EXPECT_EQ(settings.base_url, compiled_base_url());
    EXPECT_EQ(settings.ca_file, "");
}

TEST(VendorSettings, EnvironmentOverridesBaseAndNamesCaFile) {
    struct Case {
        std::optional<std::string> env;
        std::string expected_base;
    };
    const Case cases[] = {
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443"},
        {"https://127.0.0.1:8443/", "https://127.0.0.1:8443"},
        {"", std::string(compiled_base_url())},
    };
    for (const auto& c : cases) {
        ScopedEnv base("RIBBONFALL_VENDOR_BASE_URL", c.env);
        ScopedEnv ca("RIBBONFALL_CA_FILE", "/tmp/test-ca.pem");
        const auto settings = vendor_settings();
        EXPECT_EQ(settings.base_url, c.expected_base) << "env: " << c.env.value_or("(unset)");
        EXPECT_EQ(settings.ca_file, "/tmp/test-ca.pem");
        EXPECT_EQ(settings.url(products_path), c.expected_base + "/api/products");
    }
}

}  // namespace
}  // namespace ribbonfall::service
