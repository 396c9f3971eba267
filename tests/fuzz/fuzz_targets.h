#pragma once
// Fuzz targets of the byte parsers. Each tests/fuzz/<name>.cpp defines one target
// function and ends with PIVOTTA_FUZZ_ENTRY(<function>): in a libFuzzer build
// (scripts/fuzz, which defines PIVOTTA_LIBFUZZER) that becomes the program's
// LLVMFuzzerTestOneInput; in the test build the test programs replay the
// function on fixed-seed random buffers. A target returns 0 and lets only the
// errors its parsers document pass its own catch blocks; anything else (another
// exception, a broken invariant, a sanitizer finding) ends the run.

#include <cstddef>
#include <cstdint>

namespace pivotta_fuzz {

// Advertisement reader, frame checksum and the common reply parsers.
int protocol_fuzz_one(const std::uint8_t* data, std::size_t size);

// The focus motor's reply parsers and real-valued builders.
int doraz_ovir_fuzz_one(const std::uint8_t* data, std::size_t size);

// The tripod's reply parsers and builders.
int tripod_fuzz_one(const std::uint8_t* data, std::size_t size);

// The Vision Module's status reply and network requests.
int vision_ble_fuzz_one(const std::uint8_t* data, std::size_t size);
// Every reply parser of the head codec, and its builders on arguments from the bytes.
int head_module_fuzz_one(const std::uint8_t* data, std::size_t size);
// Reply parsers of the slide module, jib and dolly codecs.
int slide_module_fuzz_one(const std::uint8_t* data, std::size_t size);
int jib_fuzz_one(const std::uint8_t* data, std::size_t size);
int dolly_fuzz_one(const std::uint8_t* data, std::size_t size);

}  // namespace pivotta_fuzz

#ifdef PIVOTTA_LIBFUZZER
#define PIVOTTA_FUZZ_ENTRY(function)                                                        \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    return function(data, size);                                                            \
  }
#else
#define PIVOTTA_FUZZ_ENTRY(function)
#endif
