#pragma once
// The main page's form, kept in the window's settings between runs as one
// JSON text: what `save_form` {form} keeps (null forgets it) and what
// `load_form` answers, {form, unreadable}. The page reads the form's fields
// itself; here only the text's size and shape are checked.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ribbonfall/result.hpp"

namespace ribbonfall::app {

// The settings group of kept forms, and the key of this version's; a key of
// another version in the group is a form this program cannot read.
inline constexpr std::string_view kept_form_group = "form";
inline constexpr std::string_view kept_form_key = "v1";
// A longer text is neither kept nor read back.
inline constexpr std::size_t kept_form_cap = std::size_t{4} * 1024 * 1024;

// The text to keep for `save_form`'s arguments: nullopt when the form is
// null (nothing to keep); refused when it is not an object or its text is
// longer than the cap (the detail's cause "too_large").
Result<std::optional<std::string>> form_to_keep(const nlohmann::json& args);

// `load_form`'s answer: {"form": the kept object or null, "unreadable": bool}.
// `kept` is the text under this version's key (nullopt: none); `other_versions`
// says the group holds keys of other versions. A text that is too long, not
// JSON or not an object is unreadable, as is a form of another version alone.
nlohmann::json kept_form_answer(const std::optional<std::string>& kept, bool other_versions);

}  // namespace ribbonfall::app
