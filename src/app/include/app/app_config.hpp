#pragma once
// The application's fixed configuration: who it is, its main window, where
// its page comes from and what the page may ask of the shell. Built once at
// start-up from build settings (and, for tests and development, the
// environment's RIBBONFALL_VENDOR_BASE_URL and RIBBONFALL_CA_FILE); nothing is
// read at run time.

#include <string>
#include <string_view>
#include <vector>

#include "ribbonfall/result.hpp"
#include "service/settings.hpp"

namespace ribbonfall::app {

struct WindowSpec {
    std::string label;
    std::string path;  // page path inside the program's own page files
    std::string title;
    int width = 0;  // inner size in logical pixels
    int height = 0;
    bool resizable = false;
    int min_width = 0;  // for a resizable window: the smallest inner size
    int min_height = 0;
    bool escape_closes = false;  // Escape closes the window (the small ones beside the main window)
};

// Which shell operations the page may call, from which windows, on which addresses.
struct PageGrant {
    std::vector<std::string> windows;
    std::vector<std::string> operations;
    std::vector<std::string> opener_scope;  // "*" matches any run of characters
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    WindowSpec main_window;
    std::string page_origin;     // where the embedded page is served, e.g. "ribbonfall://localhost"
    std::string dev_server_url;  // development builds load the page from here instead
    std::string vendor_base_url;
    std::string vendor_ca_file;  // extra CA bundle for the service; empty: the system's only
    std::string site_url;
    PageGrant grant;

    // Where every call to the vendor service goes; read once at start-up.
    service::VendorSettings vendor_settings() const;

    // The origin the page really comes from (the dev server's in development builds).
    std::string effective_origin() const;
};

inline constexpr std::string_view page_scheme = "ribbonfall";

// Refused when build data or the environment is malformed (an address or
// version that does not parse).
Result<AppConfig> build_app_config();

WindowSpec about_window_spec();
WindowSpec feedback_window_spec();
// The preview: resizable, 960 pixels along the longer side of a frame of this
// size (16:9 when it is not given), so the frame's aspect is kept.
WindowSpec preview_window_spec(int frame_width = 0, int frame_height = 0);

// "*" matches any run of characters; the pattern must match the whole text.
bool matches_pattern(std::string_view pattern, std::string_view text);

}  // namespace ribbonfall::app
