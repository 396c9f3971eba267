#pragma once
// The arrow pictures of the style sheet, held in memory. A style sheet names a
// picture by url(), and Qt reads what a url names through its image readers,
// which load every image-format plugin to ask whether one of them reads it
// (even for a PNG, which Qt reads itself). So each arrow picture, painted once,
// is put in an in-memory resource folder (ARROW_ROOT) under a name ending in
// ".arrow", and a reader of the program's own, built in, claims that ending:
// no file is written, and no plugin is loaded. The same reader claims files
// ending in ".png" and hands them to Qt's own PNG reader, so Qt's pictures
// read at start (the menu bar's extension arrow) load no plugin either.
//
// GUI thread only (Qt's resource list and image readers are set up there, and
// the pictures are held without a lock); no time is read.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QString>

namespace pivotta {

// Where the arrow pictures are: ":/pivotta_arrows".
inline constexpr char ARROW_ROOT[] = ":/pivotta_arrows";
// The name ending that the built-in reader claims.
inline constexpr char ARROW_SUFFIX[] = "arrow";

// Makes the built-in reader known to Qt (once; later calls do nothing). Before
// the first picture is read.
void use_builtin_image_readers();

// Holds `pictures` (file name, such as "down_n_0c9ca9@2x.arrow", and its
// picture) under ARROW_ROOT, beside or in place of those held before, after
// use_builtin_image_readers(). A picture held again under its name replaces the
// one before.
void hold_arrow_pictures(const std::vector<std::pair<QString, QImage>>& pictures);

// A picture as the built-in reader reads it back: a head of eight bytes
// ("PVA1", then width and height as 16-bit big-endian numbers), then its rows of
// 32-bit pixels (Qt's ARGB32, unpremultiplied). Null for a picture wider or
// higher than 65535 pixels.
QByteArray arrow_bytes(const QImage& picture);
// The picture of such bytes (Format_ARGB32); null for bytes of another kind or
// length.
QImage arrow_picture(const QByteArray& bytes);

// The bytes of a Qt resource folder with `files` (name, contents) in one folder,
// laid out as Qt's resource compiler lays out a binary resource (format 1), so
// QResource::registerResource() serves them.
std::string resource_folder(std::vector<std::pair<QString, QByteArray>> files);

}  // namespace pivotta
