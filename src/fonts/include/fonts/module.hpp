#pragma once
// Font measurement as a module loaded on demand (ribbonfall-fonts.so).

#include <functional>
#include <memory>
#include <string>

#include "danmaku/text_metrics.hpp"
#include "ribbonfall/result.hpp"

namespace ribbonfall::fonts {

using NoticeFunction = void (*)(void* context, const char* remark);

inline constexpr const char* module_file = "ribbonfall-fonts.so";
inline constexpr const char* module_entry = "ribbonfall_new_font_metrics";
using ModuleEntry = danmaku::TextMetrics* (*)(const char* family, NoticeFunction notice, void* notice_context);

// A FontMetrics for the family from the module; notice hears remarks such as
// a family that is not installed. Fails when the module cannot be loaded.
Result<std::unique_ptr<danmaku::TextMetrics>> load_font_metrics(const std::string& family,
                                                                std::function<void(const std::string&)> notice);

}  // namespace ribbonfall::fonts
