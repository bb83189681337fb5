#pragma once
// The two XML formats, read from a parsed document's root element.

#include <string>

#include <pugixml.hpp>

#include "reading.hpp"

namespace ribbonfall::import::detail {

// Root <i>: <d p="time,mode,size,colour,..."> comments; gifts, super chats
// and guard purchases from live-stream recorders are counted, other
// elements ignored.
void read_bilibili(pugi::xml_node root, Collector& out);

// Root <packet>: <chat vpos="..." mail="..."> comments; other elements ignored.
void read_niconico(pugi::xml_node root, Collector& out);

// The text directly inside an element: its text and CDATA children joined.
std::string element_text(pugi::xml_node element);

}  // namespace ribbonfall::import::detail
