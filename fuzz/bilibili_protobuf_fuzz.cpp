// Reading Bilibili protobuf segments (DmSegMobileReply), forced, so any bytes go through the protobuf reader.
#include <cstddef>
#include <cstdint>

#include "import_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return ribbonfall::import::fuzzing::fuzz_import(data, size, ribbonfall::import::Format::BilibiliProtobuf);
}
