/*
 * Runs a render through the separately loaded render module's entry point, turning a failed load
 * or an empty answer into a "cannot render" failure.
 */
#include "render/module.hpp"

#include "ribbonfall/modules.hpp"

namespace ribbonfall::render {

RenderResult render_with_module(const RenderJob& job, danmaku::RunControl& control) {
    auto entry = load_module_entry<ModuleEntry>(module_file, module_entry);
    if (!entry) return RenderResult::failure("cannot render: " + entry.error().display());
    std::optional<RenderResult> result;
    entry.value()(&job, &control, &result);
    // An entry that returns without emplacing a result leaves the optional empty, which is
    // reported here instead of being read.
    if (!result) return RenderResult::failure("cannot render: the renderer gave no answer");
    return std::move(*result);
}

}  // namespace ribbonfall::render
