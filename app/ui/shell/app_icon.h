#pragma once
// The program's window icon, read from its assets folder
// (<program folder>/_internal/.assets/Kelvane_icon.ico). Built afresh on every call;
// GUI thread only (it makes Qt images, which need the Qt GUI application). No
// time is read.

#include <filesystem>

#include <QIcon>

namespace pivotta {

// The icon under `dir`: empty when the file is missing. An icon file of PNG and
// 32-bit pictures (as the program's own is) is read here, loading no
// image-format plugin; any other file goes to Qt's icon reader, and when that
// offers no sizes, the same file is read as an image; when that fails too, the
// null icon the icon reader gave.
QIcon app_icon(const std::filesystem::path& dir);

// The icon of the running program's own folder.
QIcon app_icon();

}  // namespace pivotta
