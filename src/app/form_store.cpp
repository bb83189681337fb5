/*
 * Checks a form before it is kept and reads it back. form_to_keep dumps an object to text, treats
 * null as nothing to keep, and refuses anything else or anything over the cap. kept_form_answer
 * parses kept text back, marking what cannot be read.
 */
#include "app/form_store.hpp"

#include "text/json_text.hpp"

namespace ribbonfall::app {

Result<std::optional<std::string>> form_to_keep(const nlohmann::json& args) {
    if (!args.is_object() || !args.contains("form")) return Error::refused("save_form: missing `form`", "form");
    const nlohmann::json& form = args["form"];
    // Null succeeds with no text, so nothing is kept.
    if (form.is_null()) return std::optional<std::string>();
    if (!form.is_object()) return Error::refused("save_form: `form` must be an object or null", "form");
    std::string kept = text::dump_json(form);
    if (kept.size() > kept_form_cap) {
        Error refused = Error::refused("save_form: the form is larger than 4 MiB and is not kept", "form");
        refused.because("too_large");
        return refused;
    }
    return std::optional<std::string>(std::move(kept));
}

nlohmann::json kept_form_answer(const std::optional<std::string>& kept, bool other_versions) {
    const auto unreadable = [] { return nlohmann::json{{"form", nullptr}, {"unreadable", true}}; };
    // With no kept text, unreadable simply carries the other_versions flag.
    if (!kept) return {{"form", nullptr}, {"unreadable", other_versions}};
    if (kept->size() > kept_form_cap) return unreadable();
    auto parsed = text::parse_json(*kept);
    // Text that fails to parse, or is not an object, answers the same as text over the cap.
    if (!parsed || !parsed.value().is_object()) return unreadable();
    return {{"form", std::move(parsed).value()}, {"unreadable", false}};
}

}  // namespace ribbonfall::app
