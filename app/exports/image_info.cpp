/*
 * Maps photo stems to image files, picks the image for a session row, and gets an image's bytes or
 * pixel size. Raw files take a separate path throughout: their embedded JPEG streams stand in for
 * the picture, so reading and sizing both go through image_bytes. An index is built first and
 * handed to image_for for each row; no state is kept between calls.
 */
#include "app/exports/image_info.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

#include "app/core/atomic_file.h"
#include "app/core/paths.h"
#include "app/core/session_files.h"
#include "capture/capture_engines.h"
#include "capture/text_rules.h"
#include "platform/file_io.h"

namespace pivotta {

namespace {

bool is_image_name(const fs::path& path) {
  const std::string ext = capture::lower_extension_of(path);
  return capture::is_one_of(capture::IMAGE_EXTS, ext) || capture::is_one_of(DEVELOPED_EXTS, ext);
}

// The error code overload makes a missing or unreachable path count as not regular instead of
// throwing.
bool regular(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The sort key of a name: lower-cased as the user reads letters, then the name.
std::string case_free(const std::string& name) { return QString::fromStdString(name).toLower().toStdString(); }

}  // namespace

bool is_raw(const fs::path& path) { return capture::is_one_of(capture::RAW_EXTS, capture::lower_extension_of(path)); }

ImageIndex image_index(const fs::path& folder) {
  ImageIndex index;
  if (folder.empty()) return index;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return index;
  std::vector<std::pair<std::string, fs::path>> entries;
  fs::directory_iterator it(folder, ec);
  if (ec) throw os_error(ec, folder);
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) throw os_error(ec, folder);
    // A separate error code lets an entry whose type cannot be read be skipped without ending the
    // listing.
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec) || !is_image_name(it->path())) continue;
    entries.emplace_back(path_to_utf8(it->path().filename()), it->path());
  }
  // A failed increment turns the iterator into the end one, so the loop stops before its own
  // check; without this test a partial listing would pass as complete.
  if (ec) throw os_error(ec, folder);
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) keys.emplace_back(case_free(entries[i].first), i);
  // Names differing only in case have equal keys; the exact name then decides, so the result never
  // depends on listing order.
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return entries[a.second].first < entries[b.second].first;
  });
  for (const auto& [key, i] : keys) {
    const fs::path& file = entries[i].second;
    // If a raw file holds the stem, A.jpg replaces it; a following A.png finds a developed file
    // there and changes nothing.
    auto [slot, added] = index.try_emplace(stem(file), file);
    if (!added && is_raw(slot->second)) slot->second = file;
  }
  return index;
}

bool photo_name_usable(const PhotoRecord& row) { return plain_file_name(capture::text::strip(row.text("photo"))); }

std::optional<fs::path> image_for(const PhotoRecord& row, const ImageIndex& index) {
  if (!photo_name_usable(row)) return std::nullopt;
  // An existing folder without images also gives an empty index, so it too falls back to the
  // photo's own file.
  if (index.empty()) return row.path;
  const auto it = index.find(stem(row.text("photo")));
  if (it == index.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> image_bytes(const fs::path& path) {
  if (!regular(path)) return std::nullopt;
  if (is_raw(path)) {
    // Longest first, equally long ones in file order: the first shown kind wins.
    for (std::string& stream : capture::preview_jpegs(path, {.limit = 6})) {
      const std::optional<JpegFrame> frame = jpeg_frame(stream);
      // jpeg_frame reports other frame kinds too, such as lossless 0xC3; those are passed over in
      // favour of a shorter stream.
      if (frame && (frame->marker == 0xC0 || frame->marker == 0xC1 || frame->marker == 0xC2)) {
        return std::move(stream);
      }
    }
    return std::nullopt;
  }
  try {
    return read_file_bytes(path);
  } catch (const OsError&) {
    return std::nullopt;
  }
}

bool image_bytes_into(const fs::path& path, std::string& into) {
  if (!regular(path)) return false;
  if (is_raw(path)) {
    std::optional<std::string> bytes = image_bytes(path);
    if (!bytes) return false;
    into = std::move(*bytes);
    return true;
  }
  // The read's result converts to true on failure, hence the negation.
  return !platform::read_file(path, into);
}

std::optional<PixelSize> image_size(const fs::path& path) {
  if (is_raw(path)) {
    const std::optional<std::string> bytes = image_bytes(path);
    if (!bytes) return std::nullopt;
    QImage image;
    // fromRawData copies nothing, so `bytes` must outlive this decode.
    if (!image.loadFromData(QByteArray::fromRawData(bytes->data(), static_cast<qsizetype>(bytes->size())))) {
      return std::nullopt;
    }
    return PixelSize{image.width(), image.height()};
  }
  QImageReader reader(path_to_qstring(path));
  const QSize size = reader.size();
  if (!size.isValid()) return std::nullopt;
  return PixelSize{size.width(), size.height()};
}

}  // namespace pivotta
