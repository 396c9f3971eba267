// The reply text rules and name patterns, each table produced once by python3
// (bytes.decode("utf-8", "replace").strip(), str.splitlines, urlencode and
// quote, fnmatch.fnmatchcase) and committed.

#include <gtest/gtest.h>

#include "capture/text_rules.h"

namespace {

using namespace capture::text;

// Decoding comes before stripping, so strip sees code points: the bytes C2 A0 become a no-break
// space and go, while a lone 0x85 has already become U+FFFD and stays.
TEST(TextRules, DecodesWithReplacementAndStripsUnicodeWhiteSpace) {
  struct Case {
    std::string_view body, text;
  };
  // A hex escape takes in every hex digit that follows it, so "\xFF\xFE" and "ab" are separate
  // literals; joined, the a and b would belong to the second escape.
  const Case cases[] = {
      {"OK", "OK"},
      {"  OK \x0D\x0A", "OK"},
      {"\xFF\xFE" "ab", "\xEF\xBF\xBD\xEF\xBF\xBD" "ab"},
      {"a\xE2\x82", "a\xEF\xBF\xBD"},                                  // a cut sequence is one replacement
      {"\xE2\x82\xAC\xC0\xAF", "\xE2\x82\xAC\xEF\xBF\xBD\xEF\xBF\xBD"},  // an overlong form, byte by byte
      {"\xED\xA0\x80x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},        // a surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xC2\xA0 x \xE3\x80\x80", "x"},                                 // no-break and ideographic spaces
      {"\x1C\x1Fv\x85", "v\xEF\xBF\xBD"},                               // a lone 0x85 byte is no U+0085
      {"\xE2\x80\x8Bzw\xE2\x80\x8B", "\xE2\x80\x8Bzw\xE2\x80\x8B"},     // zero-width: no white space
      {"\x09\x0B\x0C", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strip(decode_replacing(c.body)), c.text) << c.body;
  }
}

// A line end closes a line and opens none, so "a\n" is one line and "" is no line. "a\r\r\nb"
// gives an empty middle line: the first \r ends "a", then \r\n counts as one end.
TEST(TextRules, SplitsLinesAtUnicodeBoundariesOrAtCrLfOnly) {
  struct Case {
    std::string_view text;
    std::vector<std::string> lines, crlf_lines;
  };
  const Case cases[] = {
      {"a\nb", {"a", "b"}, {"a", "b"}},
      {"a\r\nb", {"a", "b"}, {"a", "b"}},
      {"a\rb", {"a", "b"}, {"a", "b"}},
      {"a\n", {"a"}, {"a"}},
      {"\n", {""}, {""}},
      {"", {}, {}},
      {"a\r\r\nb", {"a", "", "b"}, {"a", "", "b"}},
      {"a\x0B" "b\x0C" "c", {"a", "b", "c"}, {"a\x0B" "b\x0C" "c"}},
      {"a\x1C" "b\x1D" "c\x1E" "d\x1F" "e", {"a", "b", "c", "d\x1F" "e"},
       {"a\x1C" "b\x1D" "c\x1E" "d\x1F" "e"}},
      {"a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d", {"a", "b", "c", "d"},
       {"a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
    EXPECT_EQ(split_crlf_lines(c.text), c.crlf_lines) << c.text;
  }
}

// The two encoders differ on two characters here: a space is "+" in a query part but "%20" in a
// path, and "/" is escaped in a query part but kept in a path. Other text is escaped byte by byte
// from its UTF-8 form.
TEST(TextRules, PercentEncodesQueryPartsAndPaths) {
  struct Case {
    std::string_view text, query, path;
  };
  const Case cases[] = {
      {"a b/c|d", "a+b%2Fc%7Cd", "a%20b/c%7Cd"},
      {"\xC3\xA9", "%C3%A9", "%C3%A9"},
      {"~_.-", "~_.-", "~_.-"},
      {"+&=?", "%2B%26%3D%3F", "%2B%26%3D%3F"},
      {"\xE2\x82\xAC x", "%E2%82%AC+x", "%E2%82%AC%20x"},
      {"*", "%2A", "%2A"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_query_part(c.text), c.query) << c.text;
    EXPECT_EQ(encode_path(c.text), c.path) << c.text;
  }
}

// The pattern must cover the whole name, and "?" or a bracket takes one code point, so the two
// bytes of U+00E9 match a single "?". A "[" that is never closed stands for itself.
TEST(TextRules, MatchesShellStyleNamePatterns) {
  struct Case {
    std::string_view name, pattern;
    bool matches;
  };
  // The bracket rows follow a few rules: "]" in first place is a member, so "[!]" is unclosed and
  // literal; "[z-a]" is empty; "[a-c-e]" is the range a to c plus "-" and "e"; "!" negates but "^"
  // does not. The two rows that depend on letter case are left out on Windows.
  const Case cases[] = {
      {"DSC_0001.NEF", "DSC_0001.NEF", true},
#if !defined(_WIN32)
      {"DSC_0001.nef", "DSC_0001.NEF", false},
      {"M", "[a-z]", false},
#endif
      {"a", "?", true},
      {"ab", "?", false},
      {"", "*", true},
      {"abc", "a*c", true},
      {"ac", "a*c", true},
      {"abcbd", "a*b?d", false},
      {"a.b", "*.b", true},
      {"b", "[abc]", true},
      {"d", "[abc]", false},
      {"d", "[!abc]", true},
      {"b", "[!abc]", false},
      {"m", "[a-z]", true},
      {"-", "[a-]", true},
      {"]", "[]]", true},
      {"a", "[]a]", true},
      {"[", "[", true},
      {"[ab", "[ab", true},
      {"a", "[!]", false},
      {"!", "[!]", false},
      {"a", "[z-a]", false},
      {"-", "[z-a]", false},
      {"c", "[a-c-e]", true},
      {"-", "[a-c-e]", true},
      {"d", "[a-c-e]", false},
      {"e", "[a-c-e]", true},
      {"\xC3\xA9", "?", true},
      {"\xC3\xA9", "[\xC3\xA9]", true},
      {"x\ny", "x?y", true},
      {"abc", "*", true},
      {"a*c", "a[*]c", true},
      {"abc", "a[*]c", false},
      {"aaa", "a*a*a", true},
      {"aa", "a*a*a", false},
      {"\\", "[\\]", true},
      {"^", "[^]", true},
      {"b", "[^a]", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fnmatch(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
  }
}

}  // namespace
