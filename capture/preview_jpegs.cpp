// Preview JPEGs embedded in photo files: the file read under its size cap, the
// scan for complete streams, the marker walk that decides where a stream ends,
// and the frame-header test that keeps only streams a picture decoder shows.
// Knows nothing of raw containers: streams are found by their signature alone.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include "capture/capture_engines.h"

namespace capture {

namespace {

constexpr unsigned char MARK = 0xFF;
constexpr unsigned char SOI = 0xD8;
constexpr unsigned char EOI = 0xD9;
constexpr unsigned char SOS = 0xDA;
constexpr unsigned char TEM = 0x01;

unsigned char at(std::string_view data, std::size_t i) {
  return static_cast<unsigned char>(data[i]);
}

bool is_rst(unsigned char m) {
  return m >= 0xD0 && m <= 0xD7;
}

// A frame header: SOF0..SOF15 but the Huffman tables (C4), the extension
// marker (C8) and the arithmetic conditioning (CC).
bool is_sof(unsigned char m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Baseline, extended sequential and progressive: what picture decoders show.
bool is_shown(std::optional<int> sof) {
  return !sof || *sof == 0xC0 || *sof == 0xC1 || *sof == 0xC2;
}

// The whole file, or none when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path, std::uintmax_t size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data(static_cast<std::size_t>(size), '\0');
  in.read(data.data(), static_cast<std::streamsize>(size));
  if (in.bad()) return std::nullopt;
  data.resize(static_cast<std::size_t>(in.gcount()));
  // A file that grew since its size was read is read to its end.
  char more[65536];
  while (in.read(more, sizeof more) || in.gcount() > 0) {
    data.append(more, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return std::nullopt;
  }
  if (in.bad()) return std::nullopt;
  return data;
}

}  // namespace

namespace detail {

std::ptrdiff_t jpeg_end(std::string_view data, std::size_t start) {
  const std::size_t n = data.size();
  std::size_t i = start + 2;
  bool seen_frame = false;
  while (i + 2 <= n) {
    if (at(data, i) != MARK) return -1;
    const unsigned char marker = at(data, i + 1);
    if (marker == MARK) {  // a fill byte before a marker
      i += 1;
      continue;
    }
    if (marker == EOI) return seen_frame ? static_cast<std::ptrdiff_t>(i + 2) : -1;
    if (marker == TEM || is_rst(marker)) {
      i += 2;
      continue;
    }
    if (i + 4 > n) return -1;
    const std::size_t seg_len = static_cast<std::size_t>(at(data, i + 2)) * 256 + at(data, i + 3);
    if (seg_len < 2) return -1;
    if (is_sof(marker)) seen_frame = true;
    i += 2 + seg_len;
    if (marker == SOS) {
      // The entropy-coded data: stuffed bytes (FF 00) and restart markers are
      // stepped over in pairs, so only a real marker stops the skip.
      while (i + 1 < n) {
        if (at(data, i) != MARK) {
          const void* next = std::memchr(data.data() + i, MARK, n - 1 - i);
          if (next == nullptr) {
            i = n - 1;
            break;
          }
          i = static_cast<std::size_t>(static_cast<const char*>(next) - data.data());
          continue;
        }
        const unsigned char nxt = at(data, i + 1);
        if (nxt == 0x00 || is_rst(nxt)) {
          i += 2;
          continue;
        }
        break;
      }
    }
  }
  return -1;
}

std::optional<int> sof_marker(std::string_view data) {
  const std::size_t n = data.size();
  std::size_t i = 2;
  while (i + 4 < n) {
    if (at(data, i) != MARK) {
      i += 1;
      continue;
    }
    const unsigned char mk = at(data, i + 1);
    if (mk == SOI || mk == TEM || is_rst(mk) || mk == MARK) {
      i += mk == MARK ? 1 : 2;
      continue;
    }
    if (is_sof(mk)) return mk;
    const std::size_t seg = static_cast<std::size_t>(at(data, i + 2)) * 256 + at(data, i + 3);
    if (mk == SOS || seg < 2) return std::nullopt;
    i += 2 + seg;
  }
  return std::nullopt;
}

}  // namespace detail

std::vector<std::string> preview_jpegs_in(std::string_view data, std::size_t limit) {
  static constexpr std::string_view SIGNATURE = "\xFF\xD8\xFF";
  struct Stream {
    std::size_t start;
    std::size_t length;
  };
  std::vector<Stream> found;
  std::size_t pos = 0;
  while (true) {
    const std::size_t s = data.find(SIGNATURE, pos);
    if (s == std::string_view::npos) break;
    const std::ptrdiff_t e = detail::jpeg_end(data, s);
    if (e > static_cast<std::ptrdiff_t>(s)) {
      const auto length = static_cast<std::size_t>(e) - s;
      // A stream nested inside this one (an EXIF thumbnail) is not its own find.
      if (is_shown(detail::sof_marker(data.substr(s, length)))) found.push_back({s, length});
      pos = static_cast<std::size_t>(e);
    } else {
      // Inside an incomplete stream the search goes on: it may hold complete ones.
      pos = s + 3;
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Stream& a, const Stream& b) { return a.length > b.length; });
  if (found.size() > limit) found.resize(limit);
  std::vector<std::string> out;
  out.reserve(found.size());
  for (const Stream& s : found) out.emplace_back(data.substr(s.start, s.length));
  return out;
}

std::vector<std::string> preview_jpegs(const std::filesystem::path& path, const PreviewOptions& options) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return {};
  if (is_one_of(JPEG_EXTS, lower_extension_of(path))) {
    // Whole, unchecked and without a cap; only an empty file gives nothing.
    std::optional<std::string> data = read_file(path, size);
    if (!data || data->empty()) return {};
    std::vector<std::string> out;
    out.push_back(std::move(*data));
    return out;
  }
  if (size == 0 || size > options.max_bytes) return {};
  const std::optional<std::string> data = read_file(path, size);
  if (!data) return {};
  return preview_jpegs_in(*data, options.limit);
}

}  // namespace capture
