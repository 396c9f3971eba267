#pragma once
// The text files the exports write for outside programs: every line, the last
// included, ends with CR LF; files that carry photo names are UTF-8 without a
// byte-order mark, batch files and guides plain ASCII. Written whole or not at
// all (name.tmp, then renamed over). Any thread; nothing here reads time.

#include <filesystem>
#include <string>
#include <vector>

namespace pivotta {

namespace fs = std::filesystem;

// The lines joined by CR LF, plus one after the last, as the whole file. With
// `utf8` false every character outside ASCII becomes "?" (one per character; a
// byte that is not UTF-8 counts as one). OsError when it cannot be written.
void write_text_crlf(const fs::path& path, const std::vector<std::string>& lines, bool utf8 = false);

// The text as ASCII, "?" for each other character.
std::string ascii_replacing(const std::string& text);

}  // namespace pivotta
