#include "app/app_config.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <stdexcept>

#include "commands/commands.hpp"
#include "service/settings.hpp"

// The build always defines both (src/app/CMakeLists.txt, from the top-level settings).
#ifndef RIBBONFALL_SITE_URL
#error "RIBBONFALL_SITE_URL must be defined by the build"
#endif
#ifndef RIBBONFALL_DEV_SERVER_URL
#error "RIBBONFALL_DEV_SERVER_URL must be defined by the build"
#endif

namespace ribbonfall::app {

namespace {

bool is_host_label(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    return std::all_of(label.begin(), label.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
}

bool is_port(std::string_view digits) {
    if (digits.empty() || digits.size() > 5 || digits.front() == '0') return false;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    return std::stoul(std::string(digits)) <= 65535;
}

// Scheme, host and optional port, nothing else: the page's requests are
// checked against this address, so it must not hide a path or a user.
bool is_service_address(std::string_view url, bool https_only) {
    std::string_view rest;
    if (url.starts_with("https://")) {
        rest = url.substr(8);
    } else if (url.starts_with("http://") && !https_only) {
        rest = url.substr(7);
    } else {
        return false;
    }
    const std::size_t colon = rest.find(':');
    if (colon != std::string_view::npos && !is_port(rest.substr(colon + 1))) return false;
    std::string_view host = rest.substr(0, colon);
    for (;;) {
        const std::size_t dot = host.find('.');
        if (!is_host_label(host.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        host.remove_prefix(dot + 1);
    }
}

std::string environment_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

Status check_address(const std::string& what, const std::string& url, bool https_only) {
    if (!is_service_address(url, https_only)) return Error::invalid_config(what + " is not a valid address: " + url);
    return Status::success();
}

}  // namespace

service::VendorSettings AppConfig::vendor_settings() const { return {vendor_base_url, vendor_ca_file}; }

std::string AppConfig::effective_origin() const { return dev_server_url.empty() ? page_origin : dev_server_url; }

bool matches_pattern(std::string_view pattern, std::string_view text) {
    // Iterative glob with backtracking to the last star.
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

Result<AppConfig> build_app_config() {
    AppConfig config;
    config.product_name = "Ribbon Fall";
    config.version = std::string(app_version);
    config.identifier = "com.lumenwick.ribbonfall";
    config.main_window = {"main", "/", "弹幕生成器 - Ribbonfall", 680, 840, false};
    config.page_origin = std::string(page_scheme) + "://localhost";
    config.dev_server_url = RIBBONFALL_DEV_SERVER_URL;
    // The environment may point a test or development run at another service;
    // it is read here, once, and the settings are handed down from the config.
    const service::VendorSettings vendor = service::choose_vendor_settings(
        environment_text("RIBBONFALL_VENDOR_BASE_URL"), environment_text("RIBBONFALL_CA_FILE"));
    config.vendor_base_url = vendor.base_url;
    config.vendor_ca_file = vendor.ca_file;
    config.site_url = RIBBONFALL_SITE_URL;

    static const std::regex version(R"(^[0-9]+\.[0-9]+\.[0-9]+$)");
    if (!std::regex_match(config.version, version)) return Error::invalid_config("bad version " + config.version);
    for (const Status& address :
         {check_address("The vendor service", config.vendor_base_url, true),
          check_address("The web site", config.site_url, true),
          config.dev_server_url.empty() ? Status::success()
                                        : check_address("The development server", config.dev_server_url, false)}) {
        if (!address) return address.error();
    }

    config.grant.windows = {"main", "about", "feedback", "preview"};
    // The shell operations the page uses, and feedback, which posts to the
    // vendor service. Everything else the shell could offer (tray, menus from
    // the page, message dialogs, ...) is not offered at all; the open dialog
    // offers only comment files.
    config.grant.operations = {
        "plugin:event|listen", "plugin:event|unlisten",  "plugin:dialog|save", "plugin:dialog|open",
        "plugin:http|fetch",   "plugin:opener|open_url", "send_feedback",
    };
    config.grant.opener_scope = {"mailto:*", "tel:*", "http://*", "https://*"};
    return config;
}

WindowSpec about_window_spec() {
    WindowSpec spec{"about", "/about", "关于 Ribbonfall", 350, 280, false};
    spec.escape_closes = true;
    return spec;
}

WindowSpec feedback_window_spec() {
    WindowSpec spec{"feedback", "/feedback", "反馈意见", 500, 512, false};
    spec.escape_closes = true;
    return spec;
}

WindowSpec preview_window_spec(int frame_width, int frame_height) {
    // 960 pixels along the frame's longer side, its aspect kept.
    constexpr int longer = 960;
    int width = longer, height = longer * 9 / 16;
    if (frame_width > 0 && frame_height > 0) {
        if (frame_width >= frame_height) {
            height =
                std::max(1, static_cast<int>(std::lround(longer * static_cast<double>(frame_height) / frame_width)));
        } else {
            height = longer;
            width =
                std::max(1, static_cast<int>(std::lround(longer * static_cast<double>(frame_width) / frame_height)));
        }
    }
    // Down to 480 pixels along the longer side, in the same aspect.
    constexpr int smallest = 480;
    const int min_width = width >= height ? smallest : std::max(1, width * smallest / height);
    const int min_height = width >= height ? std::max(1, height * smallest / width) : smallest;
    return {"preview", "/preview", "预览 - Ribbonfall", width, height, true, min_width, min_height};
}

}  // namespace ribbonfall::app
