#pragma once
// Opening an address with the operating system's default handler.

#include <initializer_list>
#include <string>
#include <string_view>

#include "ribbonfall/result.hpp"

namespace ribbonfall::app {

// Hands the address to the platform opener as one argument (never through a
// shell) and waits for its verdict. Only addresses whose scheme is in
// `schemes` are opened; otherwise, or when the opener fails, why not.
Status open_with_system(const std::string& url, std::initializer_list<std::string_view> schemes);

// Opens a web, mail or phone address (http, https, mailto, tel): the one rule
// for every address the program hands to the system.
Status open_address(const std::string& url);

// The address's scheme, lower-cased, without the colon ("" when it has none).
std::string scheme_of(std::string_view url);

}  // namespace ribbonfall::app
