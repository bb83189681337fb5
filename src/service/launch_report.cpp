/*
 * Sends one launch record to the vendor's tracker. send_launch_tracker reads a product id from the
 * first readable UTF-8 file among a few places. It builds a JSON record holding the platform, the
 * version and the trimmed id, and posts it without reading the answer. It then writes one line
 * about the outcome to the given stream.
 */
#include "service/launch_report.hpp"

#include <chrono>
#include <string>
#include <vector>

#include "service/http_client.hpp"
#include "text/files.hpp"
#include "text/json_text.hpp"
#include "text/unicode_text.hpp"

namespace ribbonfall::service {
namespace {

// The report is worth little next to the time it may hold a thread: half the
// limit of other exchanges.
constexpr std::chrono::milliseconds launch_report_timeout{15'000};

void write_line(std::ostream& out, std::string_view prefix, std::string_view rest) {
    // One insertion per line so lines from other threads do not interleave with it.
    std::string line(prefix);
    line += rest;
    line += '\n';
    out << line << std::flush;
}

}  // namespace

std::string_view build_platform() {
#if defined(__APPLE__)
    return "macos";
#elif defined(_WIN32)
    return "windows";
#else
    return "linux";
#endif
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
    auto content = text::read_file(path);
    // A file that cannot be read, or whose bytes are not valid UTF-8, counts as absent, so
    // read_product_id tries the next place.
    if (!content || !text::is_valid_utf8(content.value())) return std::nullopt;
    return std::move(content).value();
}

std::string read_product_id(const std::filesystem::path& work_dir, const std::filesystem::path& config_dir) {
    const std::filesystem::path name(product_id_file_name);
    // Tried in this order: the working folder, its parent, its grandparent, then the config folder
    // when one is given.
    std::vector<std::filesystem::path> places{work_dir / name, work_dir / ".." / name, work_dir / ".." / ".." / name};
    if (!config_dir.empty()) places.push_back(config_dir / name);
    for (const auto& place : places) {
        // The first file that reads wins, even an empty one.
        if (auto content = read_utf8_file(place)) return std::move(*content);
    }
    // When no file reads, the id is empty, and build_launch_record then leaves productId out.
    return {};
}

nlohmann::json build_launch_record(std::string_view raw_id) {
    nlohmann::json record = {
        {"key", "launch"},
        {"metadata", {{"platform", build_platform()}, {"version", app_version}}},
    };
    if (!raw_id.empty()) {
        // Invalid bytes become U+FFFD before trimming, so the record always dumps. An id of only
        // whitespace still gives productId "".
        const std::string id = text::replace_invalid_utf8(raw_id);
        record["productId"] = std::string(text::trim_unicode_whitespace(id));
    }
    return record;
}

void send_launch_tracker(std::ostream& out, const std::filesystem::path& config_dir, const VendorSettings& settings,
                         const std::filesystem::path& work_dir) {
    const std::string raw_id = read_product_id(work_dir, config_dir);
    const nlohmann::json record = build_launch_record(raw_id);

    HttpRequest request = HttpRequest::post_json(settings.url(tracker_path), record);
    // Only the status is reported, so the answer body is skipped.
    request.read_body = false;
    request.timeout = launch_report_timeout;

    write_line(out, "[埋点] 发送启动埋点: ", text::dump_json(record));
    auto sent = HttpClient(settings.ca_file).send(request);
    if (sent) {
        write_line(out, "[埋点] 发送成功，状态码: ", status_with_reason(sent.value().status));
    } else {
        write_line(out, "[埋点] 发送失败: ", sent.error().display());
    }
}

}  // namespace ribbonfall::service
