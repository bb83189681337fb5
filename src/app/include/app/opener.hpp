#pragma once
// Opening an address with the operating system's default handler.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace ribbonfall {

// Hands the address to the platform opener as one argument (never through a
// shell) and waits for its verdict. Only addresses whose scheme is in
// `schemes` are opened. nullopt on success, else why not.
std::optional<std::string> open_with_system(const std::string& url, std::initializer_list<std::string_view> schemes);

// Opens a web, mail or phone address (http, https, mailto, tel): the one rule
// for every address the program hands to the system.
std::optional<std::string> open_address(const std::string& url);

// The address's scheme, lower-cased, without the colon ("" when it has none).
std::string scheme_of(std::string_view url);

}  // namespace ribbonfall
