// Reading comment tables (CSV or TSV with a header), forced, so XML and binary bytes are read as tables too.
#include <cstddef>
#include <cstdint>

#include "import_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return ribbonfall::import::fuzzing::fuzz_import(data, size, ribbonfall::import::Format::Table);
}
