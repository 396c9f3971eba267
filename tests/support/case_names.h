#pragma once
// Readable names for the rows of parameterised tables. A row is named by its own
// words, each run of characters a test name cannot hold becoming one '_'
// ("NONE: the intersection" -> "NONE_the_intersection", "-0.5 s" ->
// "minus_0_5_s"), so a name says what the row checks and never holds a value
// that changes from build to build.

#include <string>
#include <string_view>

namespace testsupport {

// The words as a test name; "row" when nothing nameable is left.
std::string case_name(std::string_view words);
// The first `count` words of a text (words are parted by blanks), for a row
// best named by the opening of a long message.
std::string first_words(std::string_view text, std::size_t count);

// A name generator for INSTANTIATE_TEST_SUITE_P: each row is named by what
// `words(row)` says of it.
template <class Words>
auto named_by(Words words) {
  return [words](const auto& info) { return case_name(words(info.param)); };
}

}  // namespace testsupport
