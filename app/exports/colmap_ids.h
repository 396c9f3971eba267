#pragma once
// The COLMAP id fix-up that run_colmap.bat starts between COLMAP's matching and
// its point triangulation. COLMAP numbers the images itself while it extracts
// their features, so the export can only write the rig's poses by image name
// (sparse_known/poses_by_name.txt). This reads COLMAP's numbers from the
// project's database.db, writes sparse_known/images.txt with them and then the
// marker sparse_known/ids_ok.txt, which the batch file waits for.
//
// No Qt, no window, no console output: the batch file reads only the marker.
// One thread, one call per process. Nothing here reads time.

#include <string>

namespace pivotta {

// The export folder's files the fix-up reads and writes, relative to it.
inline constexpr const char* COLMAP_DATABASE = "database.db";
inline constexpr const char* COLMAP_KNOWN_FOLDER = "sparse_known";
inline constexpr const char* COLMAP_POSES_FILE = "poses_by_name.txt";
inline constexpr const char* COLMAP_IMAGES_FILE = "images.txt";
inline constexpr const char* COLMAP_MARKER_FILE = "ids_ok.txt";

// `folder` (UTF-8, as given on the command line): 0 when images.txt and the
// marker were written, 1 on any problem (no database, no images table, no
// poses file, no pose line naming an image COLMAP knows, a file that cannot be
// written ...). The marker is removed first, so a failed run never leaves one.
// Never throws.
int colmap_fix_ids(const std::string& folder);

}  // namespace pivotta
