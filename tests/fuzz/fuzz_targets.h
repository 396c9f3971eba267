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
#include <cstdlib>

#include "daderuvid/failures.h"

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

// The camera engines' scan for preview JPEGs in photo files.
int jpeg_walk_fuzz_one(const std::uint8_t* data, std::size_t size);

// The EXIF orientation reader of photo files: TIFF structures and the Exif marker search.
int exif_orientation_fuzz_one(const std::uint8_t* data, std::size_t size);

// The capture-time reader of photo files: TIFF and EXIF directories and the JPEG segment walk.
int exif_fuzz_one(const std::uint8_t* data, std::size_t size);

// ---------------------------------------------------------------------------
// The checks the targets share. An invariant that does not hold aborts, so that
// libFuzzer (or the replaying test) stops on the input that broke it.

inline void require(bool condition) {
  if (!condition) std::abort();
}

inline bool is_flag(std::int64_t v) { return v == 0 || v == 1; }

// A parser that needs `needed` cells fails with RangeError exactly when the
// frame is shorter.
template <class Frame, class F>
void expect_range_rule(const Frame& frame, std::size_t needed, F parse) {
  try {
    parse();
    require(frame.size() >= needed);
  } catch (const daderuvid::RangeError&) {
    require(frame.size() < needed);
  }
}

// A version reply's record holds bytes 1 (hardware, a nibble each), 2 and 3
// (firmware) as they stand, and three unsigned 32-bit unique ids.
template <class Version, class Frame>
void require_version_bytes(const Version& v, const Frame& r) {
  require(v.hardware_version_major * 16 + v.hardware_version_minor == r[1]);
  require(v.firmware_version_major == r[2] && v.firmware_version_minor == r[3]);
  for (std::int64_t id : {v.unique_id_low, v.unique_id_mid, v.unique_id_high}) {
    require(id >= 0 && id <= 0xFFFFFFFFLL);
  }
}

}  // namespace pivotta_fuzz

#ifdef PIVOTTA_LIBFUZZER
#define PIVOTTA_FUZZ_ENTRY(function)                                                        \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    return function(data, size);                                                            \
  }
#else
#define PIVOTTA_FUZZ_ENTRY(function)
#endif
