#include "app/card/photo_time.h"

#include <array>
#include <charconv>
#include <chrono>
#include <ctime>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file_io.h"

// Built on its own by the fuzz script: the standard library and
// platform/file_io only.

namespace pivotta {

namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t TAG_EXIF_IFD = 0x8769;
constexpr std::uint16_t TAG_DATE_TIME_ORIGINAL = 0x9003;
constexpr std::uint16_t TAG_DATE_TIME = 0x0132;
constexpr std::uint16_t TAG_SUB_SEC_TIME_ORIGINAL = 0x9291;
constexpr std::uint16_t TYPE_ASCII = 2;

// A read that would leave the buffer: the whole TIFF reading gives no time.
struct OutOfBuffer {};

struct Entry {
  std::uint16_t tag = 0;
  std::uint16_t typ = 0;
  std::uint32_t cnt = 0;
  std::uint64_t val_off = 0;  // from base
};

// A directory map; a tag that occurs twice stands for its later entry.
struct Directory {
  std::vector<Entry> entries;

  const Entry* find(std::uint16_t tag) const {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (it->tag == tag) return &*it;
    }
    return nullptr;
  }
};

// The TIFF structure at `base` in `buf`, in the byte order of its header.
class Tiff {
 public:
  Tiff(std::span<const std::uint8_t> buf, std::size_t base, bool big) : buf_(buf), base_(base), big_(big) {}

  // The unsigned number of `width` bytes at base + `o`.
  std::uint32_t number(std::uint64_t o, std::size_t width) const {
    if (!fits(o, width)) throw OutOfBuffer{};
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t k = big_ ? i : width - 1 - i;
      value = (value << 8) | buf_[base_ + static_cast<std::size_t>(o) + k];
    }
    return value;
  }
  std::uint16_t u16(std::uint64_t o) const { return static_cast<std::uint16_t>(number(o, 2)); }
  std::uint32_t u32(std::uint64_t o) const { return number(o, 4); }

  Directory entries(std::uint64_t off) const {
    Directory dir;
    if (off == 0 || !fits(off, 2)) return dir;
    const std::size_t n = std::min<std::size_t>(u16(off), EXIF_MAX_ENTRIES);
    dir.entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t p = off + 2 + 12 * static_cast<std::uint64_t>(i);
      if (!fits(p, 12)) break;
      Entry e;
      e.tag = u16(p);
      e.typ = u16(p + 2);
      e.cnt = u32(p + 4);
      e.val_off = e.typ == TYPE_ASCII && e.cnt <= 4 ? p + 8 : u32(p + 8);
      dir.entries.push_back(e);
    }
    return dir;
  }

  // The entry's bytes cut at the buffer's end and at the first zero byte, the
  // bytes from 0x80 up dropped, white space trimmed at both ends.
  std::string text(const Entry& e) const {
    std::string out;
    const std::size_t rest = buf_.size() - base_;
    if (e.val_off >= rest) return out;
    const std::size_t from = base_ + static_cast<std::size_t>(e.val_off);
    const std::size_t to = from + static_cast<std::size_t>(std::min<std::uint64_t>(e.cnt, rest - e.val_off));
    for (std::size_t i = from; i < to && buf_[i] != 0; ++i) {
      if (buf_[i] < 0x80) out += static_cast<char>(buf_[i]);
    }
    return trimmed(out);
  }

  static bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f'); }
  static std::string trimmed(const std::string& s) {
    std::size_t a = 0;
    std::size_t b = s.size();
    while (a < b && space(s[a])) ++a;
    while (b > a && space(s[b - 1])) --b;
    return s.substr(a, b - a);
  }

 private:
  // Whether `width` bytes at base + `o` lie inside the buffer.
  bool fits(std::uint64_t o, std::size_t width) const {
    const std::size_t rest = buf_.size() - base_;
    return o <= rest && rest - o >= width;
  }

  std::span<const std::uint8_t> buf_;
  std::size_t base_;
  bool big_;
};

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in(int y, int m) {
  static constexpr std::array<int, 12> DAYS = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : DAYS[static_cast<std::size_t>(m - 1)];
}

// Reads `min`..`max` digits at `i` as a number.
bool digits(std::string_view s, std::size_t& i, std::size_t min, std::size_t max, int& value) {
  std::size_t n = 0;
  value = 0;
  while (n < max && i < s.size() && s[i] >= '0' && s[i] <= '9') {
    value = value * 10 + (s[i] - '0');
    ++i;
    ++n;
  }
  return n >= min;
}

bool expect(std::string_view s, std::size_t& i, char c) {
  if (i >= s.size() || s[i] != c) return false;
  ++i;
  return true;
}

// "%Y:%m:%d %H:%M:%S" as local time, whole text, a real date and time: a
// four-digit year, the other fields in one or two digits, white space between
// date and time.
std::optional<double> local_seconds(std::string_view s) {
  std::size_t i = 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  if (!digits(s, i, 4, 4, y) || !expect(s, i, ':') || !digits(s, i, 1, 2, mo) || !expect(s, i, ':') ||
      !digits(s, i, 1, 2, d)) {
    return std::nullopt;
  }
  const std::size_t gap = i;
  while (i < s.size() && Tiff::space(s[i])) ++i;
  if (i == gap) return std::nullopt;
  if (!digits(s, i, 1, 2, h) || !expect(s, i, ':') || !digits(s, i, 1, 2, mi) || !expect(s, i, ':') ||
      !digits(s, i, 1, 2, se) || i != s.size()) {
    return std::nullopt;
  }
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > days_in(y, mo) || h > 23 || mi > 59 || se > 59) {
    return std::nullopt;
  }
  std::tm fields{};
  fields.tm_year = y - 1900;
  fields.tm_mon = mo - 1;
  fields.tm_mday = d;
  fields.tm_hour = h;
  fields.tm_min = mi;
  fields.tm_sec = se;
  fields.tm_isdst = -1;  // the zone's own rules at that date
  const std::time_t t = std::mktime(&fields);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<double>(t);
}

// The fraction written by the digits of a SubSecTimeOriginal: "45" 0.45, "045" 0.045.
double fraction(const std::string& text) {
  std::string number = "0.";
  for (const char c : text) {
    if (c >= '0' && c <= '9') number += c;
  }
  if (number.size() == 2) return 0.0;
  double value = 0.0;
  std::from_chars(number.data(), number.data() + number.size(), value);
  return value;
}

bool starts(std::span<const std::uint8_t> b, std::size_t at, std::string_view with) {
  if (at > b.size() || b.size() - at < with.size()) return false;
  for (std::size_t i = 0; i < with.size(); ++i) {
    if (b[at + i] != static_cast<std::uint8_t>(with[i])) return false;
  }
  return true;
}

constexpr std::string_view EXIF_HEADER{"Exif\0\0", 6};

// The segments of a JPEG from the one after its start-of-image marker, each
// handed to `at` (its marker, its offset, its length field) until `at` gives
// an answer; the start of scan and the end of image end the walk after they
// are handed on. Every marker but those two carries a length; fill bytes are
// not skipped, and each step moves on by at least two bytes.
template <class T, class At>
std::optional<T> walk_jpeg(std::span<const std::uint8_t> head, At&& at) {
  if (!starts(head, 0, "\xFF\xD8")) return std::nullopt;
  std::size_t i = 2;
  while (i + 4 <= head.size() && head[i] == 0xFF) {
    const std::uint8_t marker = head[i + 1];
    const std::size_t length = static_cast<std::size_t>(head[i + 2]) << 8 | head[i + 3];
    if (std::optional<T> answer = at(marker, i, length)) return answer;
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;
    i += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> exif_from_tiff(std::span<const std::uint8_t> buf, std::size_t base) noexcept {
  try {
    bool big = false;
    if (starts(buf, base, "MM")) {
      big = true;
    } else if (!starts(buf, base, "II")) {
      return std::nullopt;
    }
    const Tiff tiff(buf, base, big);
    const Directory ifd0 = tiff.entries(tiff.u32(4));
    Directory exif;
    if (const Entry* pointer = ifd0.find(TAG_EXIF_IFD)) exif = tiff.entries(pointer->val_off);
    const Entry* date = exif.find(TAG_DATE_TIME_ORIGINAL);
    if (!date) date = ifd0.find(TAG_DATE_TIME);
    if (!date) return std::nullopt;
    std::optional<double> seconds = local_seconds(tiff.text(*date));
    if (!seconds) return std::nullopt;
    if (const Entry* sub = exif.find(TAG_SUB_SEC_TIME_ORIGINAL)) *seconds += fraction(tiff.text(*sub));
    return seconds;
  } catch (...) {
    // A read past the buffer, or no memory for a directory: no time.
    return std::nullopt;
  }
}

std::optional<double> exif_time_in(std::span<const std::uint8_t> head) noexcept {
  if (starts(head, 0, "II") || starts(head, 0, "MM")) return exif_from_tiff(head, 0);
  // The first Exif APP1 decides, with or without a date in it.
  const auto exif = walk_jpeg<std::optional<double>>(
      head, [&](std::uint8_t marker, std::size_t i, std::size_t) -> std::optional<std::optional<double>> {
        if (marker == 0xE1 && starts(head, i + 4, EXIF_HEADER)) return exif_from_tiff(head, i + 10);
        return std::nullopt;
      });
  return exif.value_or(std::nullopt);
}

std::optional<std::size_t> jpeg_scan_start(std::span<const std::uint8_t> head) noexcept {
  return walk_jpeg<std::size_t>(head, [](std::uint8_t marker, std::size_t i, std::size_t length) {
    return marker == 0xDA ? std::optional<std::size_t>(i + 2 + length) : std::nullopt;
  });
}

PhotoTime photo_time(const fs::path& path) noexcept {
  try {
    // The system's own reader, so that a file that cannot be opened or read
    // gives its reason (a folder's too: it opens, and its read fails).
    std::string head;
    if (const std::error_code failed = platform::read_file(path, head, PHOTO_HEAD_BYTES)) return {.error = failed};
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
    if (const std::optional<double> t = exif_time_in(bytes)) return {t, "exif"};
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(path, ec);
    if (ec) return {.error = ec};
    const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
    const auto whole = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - whole);
    return {static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) * 1e-9, "file time"};
  } catch (...) {
    // No memory for the head: nothing could be read.
    return {.error = std::make_error_code(std::errc::not_enough_memory)};
  }
}

}  // namespace pivotta
