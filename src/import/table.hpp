#pragma once
// Hand-written comment tables: CSV (RFC 4180 quoting) or TSV.

#include <string_view>

#include "import/comments.hpp"
#include "ribbonfall/result.hpp"

namespace ribbonfall::import::detail {

// The header (first non-blank line) names the columns, in any order and
// any ASCII case: time and text are needed; color or colour, mode and size
// are optional; other columns are ignored. A tab in the header line makes
// the table tab-separated. Fields may be quoted with "..." ("" for a quote)
// and then hold separators and line breaks.
//
// Tables are written by hand, so a value that cannot be read (a time, mode,
// colour or size; a row with more fields than the header) stops the reading
// with "NAME:LINE: reason" rather than guessing. Texts, like in every format,
// are skipped and counted; so is a well-formed negative time ("bad time").
Result<ImportResult> read_table(std::string_view content, std::string_view name);

}  // namespace ribbonfall::import::detail
