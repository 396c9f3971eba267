/*
 * Joins lines into one text, each ended by CR LF, and writes it in a single call, either unchanged
 * or with non-ASCII characters replaced.
 */
#include "app/exports/text_files.h"

#include "app/core/atomic_file.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

std::string ascii_replacing(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      out += text[pos++];
      continue;
    }
    // A whole sequence gives one "?", so a two-byte "é" shortens the line by one byte.
    pos += daderuvid::pyfmt::detail::decode_utf8(text, pos).length;
    out += '?';
  }
  return out;
}

void write_text_crlf(const fs::path& path, const std::vector<std::string>& lines, bool utf8) {
  std::string text;
  for (const std::string& line : lines) {
    text += utf8 ? line : ascii_replacing(line);
    text += "\r\n";
  }
  if (lines.empty()) text = "\r\n";
  write_file_atomic(path, text);
}

}  // namespace pivotta
