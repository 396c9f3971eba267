#pragma once
// Pictures of photos, shown upright: a decoded picture turned by the EXIF
// orientation of the photo file it came from, and the one decoding of a photo's
// preview bytes that the preview label and the film strip share. The bytes are
// decoded as stored (the decoder applies no orientation of its own), so the turn
// is applied once, here.
//
// GUI thread (QPixmap). Each call reads the photo file's first bytes again;
// nothing is cached. No time is read.

#include <QPixmap>
#include <QString>

#include "app/core/values.h"

namespace pivotta {

// `pm` turned as the orientation of the photo at `path` says (3: half a turn,
// 6: a quarter turn clockwise, 8: a quarter turn anticlockwise; a quarter turn
// swaps width and height), with smooth filtering; otherwise `pm` itself,
// unchanged and uncopied, also when it is null. With an empty `path` no file is
// read. The file is read even for a null `pm`.
QPixmap upright(const QPixmap& pm, const QString& path);

// The picture in `bytes` (format found from the data), turned upright by the
// photo at `path`; null when `bytes` is null or empty (no file is read then) or
// does not decode. With `max_side` above 0 the picture is decoded at a reduced
// size whose longer side is at most `max_side` (never enlarged).
QPixmap decode_upright(const QString& path, const Bytes& bytes, int max_side = 0);

}  // namespace pivotta
