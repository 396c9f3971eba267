#pragma once
// The RealityCapture (and RealityScan) step of the export: beside every photo's
// image, an XMP sidecar of the same stem that carries the camera's pose as an
// initial absolute pose prior (and, when the lens is known, an initial
// calibration prior), and the photo's mask as <image name>.mask.png. Another
// program's sidecar is never touched; the capture's own sidecar is rewritten
// with the pose prior added and its own fields carried over. Also the number
// text of the pose files, which the COLMAP project uses too.
//
// Runs on the export thread; the functions keep no state. No time is read.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/exports/camera_pose.h"
#include "app/exports/session_reader.h"

namespace pivotta {

namespace fs = std::filesystem;

class ExportJob;

// The namespace of RealityCapture's xcr schema, version 1.1.
inline constexpr std::string_view XCR_NS = "http://www.capturingreality.com/ns/xcr/1.1#";

// The own fields of a sidecar in their order: key and text, none when absent.
using OwnFields = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The eleven capture-log fields of a photo (Ring ... CapturedAt); "Pass" is
// "photo" when the row's is empty.
OwnFields row_fields(const PhotoRecord& row);

// The own fields written in a sidecar's text (zrpt:<key>="<value>"), unescaped,
// in their first order, a later value of a key winning.
OwnFields sidecar_fields(std::string_view text);

// "0" for a magnitude not above 1e-12; else fixed with 9 decimals, trailing
// zeros and then a trailing point removed (-2.5e-10 gives "-0").
std::string fmt(double v);

// Undoes "&quot;", "&lt;", "&gt;" and, last, "&amp;".
std::string xml_unescape(std::string_view text);

enum class SidecarResult { written, updated, skipped };
std::string_view result_text(SidecarResult result);

// Writes (or rewrites, or leaves) the sidecar of `image` with the pose prior.
// OsError when it cannot be written.
SidecarResult write_rc_sidecar(const fs::path& image, const PhotoRecord& row, const Vec3& centre,
                               const Rotation& rot, std::optional<double> focal35);

// The step. ExportError "RealityCapture: none of the photos were found." when
// no photo has an image.
void do_rc(ExportJob& job);

}  // namespace pivotta
