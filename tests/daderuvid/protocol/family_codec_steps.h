#pragma once
// Test helpers shared by the slide module, jib and dolly codec tests: frame
// composition, builder runs, and per-step checks of parsers that write each field
// as soon as they read it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/protocol/dartcore.h"
#include "tests/daderuvid/protocol/codec_test_support.h"
#include "tests/support/hex.h"

namespace codec_test {

using daderuvid::Cells;

// frame with some cells replaced: with(base, {{1, 14}, {4, 3}}).
inline Cells with(Cells frame, std::initializer_list<std::pair<std::size_t, std::int64_t>> changes) {
  for (const auto& [index, value] : changes) frame.at(index) = value;
  return frame;
}

// The first n cells of frame.
inline Cells first(const Cells& frame, std::size_t n) { return Cells(frame.begin(), frame.begin() + n); }

// A builder run on a fresh zeroed 64-cell buffer and a one-cell length cell.
struct Built {
  std::string frame;  // cells 0 .. len-1 as hex
  std::int64_t len = 0;
  std::int64_t result = -1;
  bool rest_untouched = false;  // every cell from len on still 0
};

inline Built build(const std::function<std::int64_t(Cells&, Cells&)>& builder) {
  Cells ptr(64, 0);
  Cells len{0};
  Built out;
  out.result = builder(ptr, len);
  out.len = len[0];
  const auto n = static_cast<std::size_t>(len[0]);
  out.frame = testsupport::to_hex(Cells(ptr.begin(), ptr.begin() + static_cast<std::ptrdiff_t>(n)));
  out.rest_untouched = true;
  for (std::size_t i = n; i < ptr.size(); ++i) out.rest_untouched = out.rest_untouched && ptr[i] == 0;
  return out;
}

// One field (or group of list elements) of a record, in the order its parser
// writes them.
template <class R>
struct Step {
  const char* name;
  std::function<void(R&, const R&)> copy;        // takes the field from the second record
  std::function<bool(const R&, const R&)> same;  // the field is equal in both
};

#define CODEC_STEP(R, field) \
  ::codec_test::Step<R> { #field, [](R& t, const R& s) { t.field = s.field; }, \
                          [](const R& a, const R& b) { return a.field == b.field; } }

#define CODEC_SLOTS(R, field, from, to)                                                   \
  ::codec_test::Step<R> {                                                                 \
    #field "[" #from ".." #to "]",                                                        \
        [](R& t, const R& s) {                                                            \
          for (std::size_t i = from; i <= to; ++i) t.field[i] = s.field[i];                \
        },                                                                                \
        [](const R& a, const R& b) {                                                      \
          for (std::size_t i = from; i <= to; ++i)                                        \
            if (a.field[i] != b.field[i]) return false;                                   \
          return true;                                                                    \
        }                                                                                 \
  }

// Checks that got holds the fields of the first `done` steps from decoded and
// every later field from before, naming each field that does not.
template <class R>
void expect_steps(const std::vector<Step<R>>& steps, std::size_t done, const R& before, const R& decoded,
                  const R& got) {
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const R& source = k < done ? decoded : before;
    EXPECT_TRUE(steps[k].same(got, source))
        << steps[k].name << (k < done ? " should hold the decoded value" : " should keep its earlier value");
  }
}

// Checks that every step's field of decoded differs from before, so that a
// per-step check can tell written fields from untouched ones.
template <class R>
void expect_all_differ(const std::vector<Step<R>>& steps, const R& before, const R& decoded) {
  for (const auto& step : steps) EXPECT_FALSE(step.same(before, decoded)) << step.name << " is not observable";
}

}  // namespace codec_test
