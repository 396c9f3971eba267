#pragma once
// Helpers the codec tests share: error texts, enumeration listings, builder
// frames and the tables that check them, and short-frame checks of parsers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/failures.h"
#include "daderuvid/logging.h"
#include "daderuvid/protocol/dartcore.h"
#include "tests/daderuvid/core/log_capture.h"
#include "tests/support/hex.h"

namespace codec_test {

using daderuvid::Cells;

// What a lookup of an enumeration member says when no member matches.
inline constexpr const char* NO_MATCH = "firstWhere: no matching element and no orElse given";

// The text of the error of kind Error that f raises, or a marker when it raises
// none (another kind escapes the test).
template <class Error, class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error of the expected kind)";
}

// The names and the values of an enumeration's members, in their order.
template <class E>
std::vector<std::string> names_of() {
  std::vector<std::string> out;
  for (E m : E::members()) out.emplace_back(m.name());
  return out;
}

template <class E>
std::vector<std::int64_t> values_of() {
  std::vector<std::int64_t> out;
  for (E m : E::members()) out.push_back(m.value());
  return out;
}

// A frame builder: writes into ptr, puts the frame's length in len[0].
using Builder = std::function<std::int64_t(Cells&, Cells&)>;

// The frame a builder writes into a fresh 64-cell buffer: cells 0..len-1, after
// checking the result, the length cell and that nothing past the frame changed.
inline std::string frame_of(const Builder& build) {
  Cells ptr(64, 0);
  Cells len{99};
  EXPECT_EQ(build(ptr, len), 0);
  EXPECT_EQ(len[0], ptr[0] + 2);
  for (std::size_t i = static_cast<std::size_t>(len[0]); i < ptr.size(); ++i) {
    EXPECT_EQ(ptr[i], 0) << "cell " << i << " past the frame";
  }
  return testsupport::to_hex(Cells(ptr.begin(), ptr.begin() + len[0]));
}

struct FrameCase {
  const char* what;
  Builder build;
  const char* frame;
};

inline void expect_frames(std::span<const FrameCase> cases) {
  for (const FrameCase& c : cases) EXPECT_EQ(frame_of(c.build), c.frame) << c.what;
}

// A parser that completes on `needed` cells and must fail with RangeError on
// one fewer.
struct LengthCase {
  const char* what;
  std::size_t needed;
  std::function<void(const Cells&)> parse;
};

inline void expect_shorter_frames_fail(std::span<const LengthCase> cases) {
  for (const LengthCase& c : cases) {
    const Cells frame(c.needed, 1);
    EXPECT_NO_THROW(c.parse(frame)) << c.what;
    EXPECT_THROW(c.parse(Cells(frame.begin(), frame.end() - 1)), daderuvid::RangeError) << c.what;
  }
}

// The texts of the warnings a capture holds, in order.
inline std::vector<std::string> warnings(const daderuvid::testing::LogCapture& log) {
  std::vector<std::string> out;
  for (const auto& [level, text] : log.entries()) {
    if (level == daderuvid::DaderuvidLogLevel::WARNING) out.push_back(text);
  }
  return out;
}

}  // namespace codec_test
