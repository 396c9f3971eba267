#pragma once
// The spin-viewer step of the export: one self-contained web page, in the
// session folder, that shows the object turning. Per ring, the first shot of
// every stop becomes a frame (scaled down to the chosen width, JPEG at quality
// 82, embedded as Base64), so the page can be mailed or opened from disk; the
// user drags or uses the arrow keys to turn the object and switches rings.
//
// Runs on the export thread; Qt's image classes need no window there. No time
// is read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pivotta {

class ExportJob;

// Each ring's frames as Base64 JPEG texts.
using SpinFrames = std::vector<std::vector<std::string>>;

// The whole page for a session name (escaped wherever it stands) and its frames.
std::string viewer_html(std::string_view title, const SpinFrames& frames);

// The page's file name: the session's name with every character a Windows file
// name cannot hold as "_", then "_spin.html".
std::string viewer_file_name(std::string_view session_name);

// A file size in decimal megabytes with one decimal: 14512345 gives "14.5".
std::string megabytes_text(std::uintmax_t bytes);

void do_viewer(ExportJob& job);

}  // namespace pivotta
