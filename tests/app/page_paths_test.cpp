// Which file the program's own scheme serves for a request: plain files of
// the page by name, index.html for anything else, nothing outside the page.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/page_paths.hpp"

using namespace ribbonfall;
using namespace ribbonfall::app;

namespace {

// A small page build; "assets" is a folder, and "secret.txt" sits beside the
// page's root the way another resource of the program would.
const std::set<std::string, std::less<>> page_files = {
    "index.html",
    "assets/index-4f2a.js",
    "assets/index-9c1b.css",
    "icons/128x128.png",
    "icons/ribbonfall.svg",
    "Fonts/Noto.WOFF2",
    "LICENSE",
    "a b.txt",
    "%2e%2e/x.txt",
};

bool in_page(std::string_view name) { return page_files.contains(name); }

constexpr std::string_view own_host = "localhost";

std::optional<PageFile> get(std::string_view path) {
    return resolve_page_request({"GET", own_host, path}, own_host, in_page);
}

}  // namespace

TEST(PagePaths, ServesPageFilesAndFallsBackToTheIndex) {
    struct Case {
        const char* path;
        const char* resource;
        const char* mime_type;
    };
    const Case cases[] = {
        // Files of the page, by extension.
        {"/assets/index-4f2a.js", ":/web/assets/index-4f2a.js", "text/javascript"},
        {"/assets/index-9c1b.css", ":/web/assets/index-9c1b.css", "text/css"},
        {"/icons/128x128.png", ":/web/icons/128x128.png", "image/png"},
        {"/icons/ribbonfall.svg", ":/web/icons/ribbonfall.svg", "image/svg+xml"},
        {"/Fonts/Noto.WOFF2", ":/web/Fonts/Noto.WOFF2", "font/woff2"},
        {"/LICENSE", ":/web/LICENSE", "application/octet-stream"},
        {"/a%20b.txt", ":/web/a b.txt", "text/plain"},
        {"/index.html", ":/web/index.html", "text/html"},
        // The channel script is Qt's own.
        {"/qwebchannel.js", ":/qtwebchannel/qwebchannel.js", "text/javascript"},
        {"/qwebchannel%2Ejs", ":/qtwebchannel/qwebchannel.js", "text/javascript"},
        // Views, unknown names and folders get the page, which picks its view from the address.
        {"/", ":/web/index.html", "text/html"},
        {"", ":/web/index.html", "text/html"},
        {"/about", ":/web/index.html", "text/html"},
        {"/feedback/", ":/web/index.html", "text/html"},
        {"/assets", ":/web/index.html", "text/html"},
        {"/assets/missing.js", ":/web/index.html", "text/html"},
        {"/ASSETS/index-4f2a.js", ":/web/index.html", "text/html"},
        // Attempts to leave the page's root, plain and encoded.
        {"/../secret.txt", ":/web/index.html", "text/html"},
        {"/assets/../../secret.txt", ":/web/index.html", "text/html"},
        {"/assets/../index.html", ":/web/index.html", "text/html"},
        {"/%2e%2e/secret.txt", ":/web/index.html", "text/html"},
        {"/%2E%2E/secret.txt", ":/web/index.html", "text/html"},
        {"/.%2e/secret.txt", ":/web/index.html", "text/html"},
        {"/assets%2f..%2f..%2fsecret.txt", ":/web/index.html", "text/html"},
        {"/assets%2F..%2F..%2Fsecret.txt", ":/web/index.html", "text/html"},
        {"/..%5csecret.txt", ":/web/index.html", "text/html"},
        {"/./index.html", ":/web/index.html", "text/html"},
        {"//assets/index-4f2a.js", ":/web/index.html", "text/html"},
        {"/assets//index-4f2a.js", ":/web/index.html", "text/html"},
        {"/assets/index-4f2a.js%00.png", ":/web/index.html", "text/html"},
        {"assets/index-4f2a.js", ":/web/index.html", "text/html"},
        // Decoded once only: a doubly encoded name is a name of its own.
        {"/%252e%252e/x.txt", ":/web/%2e%2e/x.txt", "text/plain"},
        // Broken escapes name nothing.
        {"/a%2", ":/web/index.html", "text/html"},
        {"/a%", ":/web/index.html", "text/html"},
        {"/a%zz", ":/web/index.html", "text/html"},
        {"/icons%2f128x128.png", ":/web/icons/128x128.png", "image/png"},
    };
    for (const auto& c : cases) {
        const auto file = get(c.path);
        ASSERT_TRUE(file.has_value()) << c.path;
        EXPECT_EQ(file->resource, c.resource) << c.path;
        EXPECT_EQ(file->mime_type, c.mime_type) << c.path;
    }
}

TEST(PagePaths, OnlyGetForTheOwnHostIsServed) {
    for (const char* method : {"POST", "PUT", "DELETE", "HEAD", "OPTIONS", "get", ""}) {
        for (const char* path : {"/assets/index-4f2a.js", "/"}) {
            EXPECT_EQ(resolve_page_request({method, own_host, path}, own_host, in_page), std::nullopt)
                << method << " " << path;
        }
    }
    // Another host is another origin: it would run the page beside the real one.
    for (const char* host : {"evil", "localhost.evil", "127.0.0.1", "", "localhost:1"}) {
        for (const char* path : {"/assets/index-4f2a.js", "/", "/qwebchannel.js"}) {
            EXPECT_EQ(resolve_page_request({"GET", host, path}, own_host, in_page), std::nullopt) << host << path;
        }
    }
}

TEST(PagePaths, AsksOnlyAboutNamesInsideThePage) {
    std::vector<std::string> asked;
    const auto record = [&](std::string_view name) {
        asked.emplace_back(name);
        return false;
    };
    for (const char* path : {"/../x", "/%2e%2e/x", "/a%2f..%2fx", "/a/./x", "//x", "/a%00"}) {
        resolve_page_request({"GET", own_host, path}, own_host, record);
    }
    EXPECT_EQ(asked, std::vector<std::string>{}) << "the file check saw a name outside the page";
    resolve_page_request({"GET", own_host, "/a/b.js"}, own_host, record);
    EXPECT_EQ(asked, std::vector<std::string>{"a/b.js"});
}

TEST(PagePaths, MimeTypeFollowsTheLastExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"index.html", "text/html"},
        {"a.min.js", "text/javascript"},
        {"x.MJS", "text/javascript"},
        {"data.json", "application/json"},
        {"favicon.ico", "image/x-icon"},
        {"m.wasm", "application/wasm"},
        {"archive.tar.gz", "application/octet-stream"},
        {"dir.js/readme", "application/octet-stream"},
        {"noext", "application/octet-stream"},
        {".html", "text/html"},
        {"trailing.", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(mime_type_for(name), type) << name;
}
