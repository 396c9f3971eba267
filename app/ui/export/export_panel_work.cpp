/*
 * Does the slow part of loading a session and of previewing masks, and hands back plain result
 * structs. Both preview routes end in tinted_preview: make_mask_preview computes a mask from its
 * inputs, written_mask_preview decodes one already on disk. tinted_preview itself throws, and its
 * two callers catch. Nothing is shared between calls, so each result depends on the arguments and
 * the files read.
 */
#include "app/ui/export/export_panel_work.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include <QSize>
#include <QString>

#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "app/core/atomic_file.h"
#include "app/core/paths.h"
#include "app/exports/image_info.h"
#include "app/exports/masks.h"
#include "app/exports/export_job.h"
#include "app/exports/session_reader.h"
#include "app/ui/widgets/photo_decode.h"

namespace pivotta {

namespace fs = std::filesystem;

// Rethrows the stored exception so that the catch clauses can sort it by type. `e` must hold an
// exception: rethrowing a null pointer is undefined.
std::string failure_text(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const ExportError& x) {
    return x.what();
  } catch (const OsError& x) {
    return x.what();
  } catch (const ValueError& x) {
    return x.what();
  } catch (...) {
    return describe_error(std::current_exception());
  }
}

// The folder is opened before the read, so the handle in the result predates everything the
// session was loaded from.
SessionLoad load_session_folder(const fs::path& folder, bool note) {
  std::optional<RunFolder> noted;
  if (note) {
    try {
      noted.emplace(folder);
    } catch (const OsError&) {
      // The read says why, or the export's first check does.
    }
  }
  try {
    return {Session::load(folder), {}, std::move(noted)};
  } catch (...) {
    // A handle opened above is dropped here: a failed load never returns a folder.
    return {nullptr, failure_text(std::current_exception()), std::nullopt};
  }
}

QImage tinted_preview(const Bytes& bytes, const Mask& mask) {
  // The tint loop indexes the mask without further checks, so this test must come first. A 4 x 3
  // mask needs at least 12 pixels.
  if (mask.width <= 0 || mask.height <= 0 ||
      mask.pixels.size() < static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height)) {
    throw ValueError("the mask has no pixels to show");
  }
  const PhotoPicture made = decode_photo(QString(), bytes, QSize(MASK_PREVIEW_SIDE, MASK_PREVIEW_SIDE));
  if (made.picture.isNull()) throw PhotoUnreadable(PREVIEW_UNREADABLE, "does not decode as a picture");
  // The fit enlarges a small photo: one that fits whole keeps its own size.
  const bool fits = !made.reduced && made.picture.width() <= MASK_PREVIEW_SIDE &&
                    made.picture.height() <= MASK_PREVIEW_SIDE;
  // RGB888 gives the three bytes per pixel that `3 * x + c` counts on.
  QImage out = (fits ? made.picture : made.fitted).convertToFormat(QImage::Format_RGB888);
  static constexpr double TINT[3] = {200.0, 40.0, 60.0};
  const std::int64_t w = out.width();
  const std::int64_t h = out.height();
  for (std::int64_t y = 0; y < h; ++y) {
    // Fetched per row because Qt may pad the end of a scan line.
    uchar* px = out.scanLine(static_cast<int>(y));
    // The mask's nearest pixel: its own size may differ from the picture's.
    const std::uint8_t* row = mask.pixels.data() + (y * mask.height / h) * mask.width;
    for (std::int64_t x = 0; x < w; ++x) {
      // Integer division keeps the index in range: with a picture 900 wide and a mask 6000 wide, x
      // = 899 reads column 5993. Any value above zero counts as inside.
      if (row[x * mask.width / w] > 0) continue;
      for (int c = 0; c < 3; ++c) {
        uchar& v = px[3 * x + c];
        // A channel value of 100 becomes 175 in red, 55 in green and 70 in blue. Even 255 in red
        // gives 213, so the sum fits a byte.
        v = static_cast<uchar>(v * 0.25 + TINT[c] * 0.75);
      }
    }
  }
  return out;
}

MaskPreviewMade make_mask_preview(const MaskPreviewAsk& ask) {
  try {
    std::optional<std::string> data = image_bytes(ask.source);
    if (!data || data->empty()) {
      throw ExportError(path_to_utf8(ask.source.filename()) + " could not be read for the mask preview.");
    }
    const MadeMask made = make_mask(*data, ask.mask_source, ask.offset, ask.grow);
    std::optional<std::string> picture;
    if (ask.photo) picture = image_bytes(*ask.photo);
    // `data` may be moved from only now, after the mask was made from it.
    const Bytes shown = picture && !picture->empty() ? std::make_shared<const std::string>(std::move(*picture))
                                                     : std::make_shared<const std::string>(std::move(*data));
    return {tinted_preview(shown, made.mask), made.threshold, {}};
  } catch (const ExportError& e) {
    // An ExportError's text stands alone; other failures get a prefix saying what failed.
    return {QImage(), 0.0, e.what()};
  } catch (...) {
    return {QImage(), 0.0, "The mask preview failed: " + failure_text(std::current_exception())};
  }
}

// Each way of failing gives the same empty result, so the caller cannot tell a missing folder from
// an undecodable file.
WrittenPreview written_mask_preview(const Session& sess) {
  if (!masks_available()) return {};
  const fs::path folder = sess.folder / MASKS_FOLDER;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return {};
  std::vector<const PhotoRecord*> rows;
  for (const PhotoRecord& r : sess.photos) {
    if (r.path && fs::exists(folder / path_from_utf8(stem(r.text("photo")) + ".png"), ec)) rows.push_back(&r);
  }
  if (rows.empty()) return {};
  // The division rounds down, so the index is valid for any non-empty list: 7 rows give index 2, 1
  // or 2 rows give 0.
  const PhotoRecord& row = *rows[rows.size() / 3];
  const std::string name = stem(row.text("photo"));
  try {
    const std::optional<Mask> mask = decode_mask(read_file_bytes(folder / path_from_utf8(name + ".png")));
    if (!mask) return {};
    std::optional<std::string> photo = image_bytes(*row.path);
    // Unlike make_mask_preview, there is no other picture to fall back on here.
    if (!photo) return {};
    return {tinted_preview(std::make_shared<const std::string>(std::move(*photo)), *mask), name, rows.size()};
  } catch (...) {
    return {};
  }
}

}  // namespace pivotta
