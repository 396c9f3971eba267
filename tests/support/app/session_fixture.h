#pragma once
// Turntable session folders for the exports' tests, made from a table: the
// session record and the capture log in the turntable run's exact forms, drawn
// photos (an object that turns with the plate, lit on a dark backdrop, or a
// dark silhouette against a backlight for the backlit pass), fake raw files
// holding JPEG streams, the capture's own sidecars written by the real
// write_xmp_sidecar, other programs' sidecars, and the backlit folder.
//
//   FixtureSession s = turntable({.rings = 2, .stops = 4, .mask_pass = true});
//   write_session(tmp / "vase_20241112_143005", s);
//
// One thread; no time is read (the table's times are fixed texts).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/values.h"

namespace pivotta::testing {

namespace fs = std::filesystem;

// What the fixture puts on disk for a logged photo.
enum class PhotoFile {
  jpeg,     // a drawn JPEG
  raw,      // a fake raw file (.NEF) holding a small thumbnail and the drawn JPEG
  missing,  // nothing: the file was lost or moved
};

// The sidecar beside a photo.
enum class SidecarKind { own, foreign, none };

// One row of the capture log.
struct FixtureShot {
  std::string photo{};  // the logged name; empty: no photo (no camera)
  std::int64_t ring = 1;
  std::int64_t stop = 1;
  std::int64_t shot = 1;
  double turn_target = 0.0;
  std::optional<double> turn{};  // the reading, reduced to 0 .. 360
  std::optional<double> turn_error{};
  std::optional<double> tilt{};
  std::optional<double> slide{};
  std::string mode = "precise";
  std::optional<double> move_s = 2.35;
  std::string time = "2024-11-12T14:30:05";
  std::string pass = "photo";
  std::string how = "move";
  PhotoFile file = PhotoFile::jpeg;
  SidecarKind sidecar = SidecarKind::own;
};

struct FixtureSession {
  std::string session = "vase";  // the plan's session name
  std::int64_t rings = 1;
  std::int64_t stops = 4;
  std::int64_t shots = 1;
  bool mask_pass = false;
  double direction = 1.0;
  bool alternate = true;
  std::optional<double> turn0 = 12.5;  // start readings
  std::optional<double> tilt0{};
  std::optional<double> slide0{};
  double tilt_step_head = 0.0;  // per ring
  double slide_step = 0.0;
  std::optional<Json> tilt_ref{};
  std::string engine = "dcc";
  std::string watch_folder{};
  std::optional<std::string> photo_folder{};  // none: the session folder's path
  int width = 160;                          // the drawn photos' size
  int height = 120;
  PhotoFile file = PhotoFile::jpeg;  // how turntable() files its photos
  std::vector<FixtureShot> rows{};   // the log, in order
};

// The safe name and stem rules of the run: <name>_r01_s003, _backlit, _b2.
std::string photo_stem(const FixtureSession& s, std::int64_t ring, std::int64_t stop, std::int64_t shot,
                       bool backlit);

// `shape` with the rows the turntable run logs for it: every ring, pass, stop
// (backwards on odd sweeps when alternating) and shot, small landing errors,
// the ring's tilt and slide, photos named by the run's stems.
FixtureSession turntable(FixtureSession shape);

// The texts the run writes.
std::string session_json_text(const FixtureSession& s, const fs::path& folder);
std::string capture_log_text(const std::vector<FixtureShot>& rows);

// Writes the whole folder (made with its parents): session.json, capture_log.csv,
// the photos, their sidecars, the backlit folder.
void write_session(const fs::path& folder, const FixtureSession& s);

// A drawn photo as JPEG: the object seen at `turn_deg`, lit on a dark backdrop,
// or (backlit) black against white.
std::string object_jpeg(int width, int height, double turn_deg, bool backlit, int quality = 90);
// A fake raw file: a TIFF-like head, raw-like bytes, then the JPEG streams.
std::string fake_raw(const std::vector<std::string>& jpegs);
// A sidecar that raw-development software wrote: its own namespace, no zrpt.
std::string foreign_sidecar_text();

}  // namespace pivotta::testing
