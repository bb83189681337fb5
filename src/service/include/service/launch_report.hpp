#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "service/settings.hpp"

namespace ribbonfall::service {

inline constexpr std::string_view product_id_file_name = ".product_id";

// The system this build targets: "macos", "windows" or "linux".
std::string_view build_platform();

// The file's whole content when it exists, can be read and is valid UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

// Raw content of the first readable ".product_id" in work_dir, its parent, its
// grandparent, then config_dir (skipped when empty); empty text when none is.
// An empty work_dir means the process's current directory.
std::string read_product_id(const std::filesystem::path& work_dir, const std::filesystem::path& config_dir);

// {"key":"launch","metadata":{"platform":...,"version":...}} plus "productId"
// (raw_id trimmed of Unicode white space) when raw_id is not empty. Bytes of
// raw_id that are not UTF-8 become U+FFFD, so the record always dumps.
nlohmann::json build_launch_record(std::string_view raw_id);

// Reports this launch to the vendor service once, writing the "[埋点] " lines
// to out. config_dir is the per-user configuration folder, empty when unknown;
// an empty work_dir means the process's current directory. Blocks until the
// exchange ends; meant for a background thread.
void send_launch_tracker(std::ostream& out, const std::filesystem::path& config_dir, const VendorSettings& settings,
                         const std::filesystem::path& work_dir = {});

}  // namespace ribbonfall::service
