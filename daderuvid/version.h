#pragma once
// The device library's version, three ways: as numbers for the preprocessor
// (DADERUVID_VERSION_MAJOR, _MINOR, _PATCH), as the text VERSION of the headers
// a program was compiled with, and as version(), the text of the library it was
// linked with. Before 1.0 a minor version may change the interface: the
// installed package accepts a request for the same minor version only.
//
//   #if DADERUVID_VERSION_MAJOR == 0 && DADERUVID_VERSION_MINOR < 2
//   ...
//   #endif
//   if (daderuvid::version() != daderuvid::VERSION) std::puts("headers and library differ");

#include <cstddef>
#include <string_view>

#define DADERUVID_VERSION_MAJOR 0
#define DADERUVID_VERSION_MINOR 1
#define DADERUVID_VERSION_PATCH 4

namespace daderuvid {

// The version of the headers, "<major>.<minor>.<patch>".
inline constexpr std::string_view VERSION = "0.1.4";

// The version of the library linked into the program; equal to VERSION unless
// the program was built against other headers than the library it links.
std::string_view version() noexcept;

namespace detail {
// Whether `text` reads major.minor.patch, each in decimal without leading zeros.
constexpr bool version_reads(std::string_view text, int major, int minor, int patch) {
  const int numbers[] = {major, minor, patch};
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && (at >= text.size() || text[at++] != '.')) return false;
    int value = numbers[i];
    char digits[12] = {};
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    while (count > 0) {
      if (at >= text.size() || text[at++] != digits[--count]) return false;
    }
  }
  return at == text.size();
}
}  // namespace detail

static_assert(detail::version_reads(VERSION, DADERUVID_VERSION_MAJOR, DADERUVID_VERSION_MINOR,
                                    DADERUVID_VERSION_PATCH),
              "VERSION and the DADERUVID_VERSION_* numbers must agree");

}  // namespace daderuvid
