#pragma once
// The text rules the camera-server client and the photo lookup share: how a
// reply's bytes become text (invalid UTF-8 replaced, white space trimmed, lines
// split), how a query or a path is percent-encoded, and shell-style name
// patterns. They follow the rules the camera server's replies and the photo
// names were always read with, Unicode white space and line breaks included.
// Pure functions, safe on any thread; no time is read.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace capture::text {

// `bytes` as UTF-8 text, each maximal invalid sequence replaced by U+FFFD.
std::string decode_replacing(std::string_view bytes);

// `text` (UTF-8) without leading and trailing Unicode white space (tabs, line
// breaks, spaces, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000 and the separators U+001C..U+001F).
std::string strip(std::string_view text);

// `text` split into lines at every Unicode line boundary (LF, CR, CR LF, VT,
// FF, U+001C..U+001E, U+0085, U+2028, U+2029), the breaks dropped; a final
// break opens no empty line.
std::vector<std::string> split_lines(std::string_view text);
// The same, at CR, LF and CR LF only.
std::vector<std::string> split_crlf_lines(std::string_view text);

// ASCII letters changed case; every other byte kept.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// Percent-encoding of a query key or value: ASCII letters, digits and "_.-~"
// stay, a space becomes "+", every other byte "%XX" (upper-case hex).
std::string encode_query_part(std::string_view text);
// Percent-encoding of a path: as above, but "/" also stays and a space is "%20".
std::string encode_path(std::string_view text);

// Whether `name` matches the shell-style `pattern`: "*" any run of characters,
// "?" one character, "[...]" one of a set ("!" first negates, "a-z" a range, a
// "]" first is a member; a "[" without its "]" stands for itself). Matches on
// characters, not bytes; case-sensitive except on Windows.
bool fnmatch(std::string_view name, std::string_view pattern);

// The text of a path as the camera server and the user read it: UTF-8, the
// system's separators.
std::string path_text(const std::filesystem::path& path);

}  // namespace capture::text
