/*
 * Builds turntable session folders that tests can read back. turntable() expands a shape into one
 * log row per shot, and write_session() turns those rows into the session record, the capture log,
 * the drawn photos and their sidecars. The rows are the shared data: the log, the file names, the
 * picture angle and the sidecar fields are all taken from the same row, so a test can edit rows
 * between the two calls and both the log and the files follow. Nothing is kept between calls, and
 * times count from a fixed start.
 */
#include "tests/support/app/session_fixture.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <fmt/format.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/core/atomic_file.h"
#include "app/core/csv.h"
#include "app/core/identity.h"
#include "app/core/json_file.h"
#include "app/core/paths.h"
#include "app/core/session_files.h"
#include "app/core/tilt_ref.h"
#include "app/runs/xmp_sidecar.h"
#include "daderuvid/pyfmt.h"
#include "tests/support/app/image_files.h"

namespace pivotta::testing {

namespace {

using daderuvid::pyfmt::fixed;

// The order here must match the cells in capture_log_text, which pairs names and values by
// position alone.
constexpr const char* CSV_FIELDS[] = {"photo", "ring",  "stop",   "shot",   "turn_target_deg", "turn_deg", "turn_error_deg",
                                      "tilt_deg", "slide_cm", "mode", "move_s", "time", "pass", "how"};

// A missing reading stays missing rather than becoming 0.000, so the log and the sidecar can tell
// no reading from a reading of zero.
std::optional<std::string> three(const std::optional<double>& v) {
  if (!v) return std::nullopt;
  return fixed(*v, 3);
}

CsvField field(const std::optional<std::string>& v) { return v ? CsvField(*v) : CsvField(); }

// "2024-11-12T14:30:05" plus `seconds`, within the same day.
std::string time_after(std::int64_t seconds) {
  const std::int64_t t = 14 * 3600 + 30 * 60 + 5 + seconds;
  // The hour wraps at 24 while the date stays, so times keep rising only for offsets below 34195
  // s, which is 11399 rows at the three seconds turntable() gives each.
  return fmt::format("2024-11-12T{:02}:{:02}:{:02}", t / 3600 % 24, t / 60 % 60, t % 60);
}

SidecarValue value(const std::optional<std::string>& v) {
  if (!v) return std::monostate{};
  return *v;
}

// The fields the turntable run gives write_xmp_sidecar for a shot.
SidecarFields sidecar_fields(const FixtureSession& s, const FixtureShot& row) {
  SidecarFields fields{
      {"Tool", std::string(TOOL_NAME) + " " + std::string(VERSION)},
      {"Ring", row.ring},
      {"Stop", row.stop},
      {"Shot", row.shot},
      {"TurnTargetDeg", fixed(row.turn_target, 3)},
      {"TurnDeg", value(three(row.turn))},
      {"TurnErrorDeg", value(three(row.turn_error))},
      {"TiltDeg", value(three(row.tilt))},
      {"SlideCm", value(three(row.slide))},
      {"Mode", row.mode},
      {"Pass", row.pass},
      {"CapturedAt", row.time},
  };
  // The pitch needs both a tilt reading and a usable reference; otherwise the field is left out
  // altogether, unlike the readings above, which are listed even when empty.
  if (row.tilt && s.tilt_ref && tilt_ref_ok(*s.tilt_ref)) {
    fields.push_back({"PitchDeg", fixed(pitch_of(*s.tilt_ref, *row.tilt), 3)});
  }
  return fields;
}

// The backlit folder name must stay the same as the mask_folder text in session_json_text, or the
// record would point away from the files.
fs::path photo_path(const fs::path& folder, const FixtureShot& row) {
  const fs::path name = path_from_utf8(row.photo);
  return row.pass == "mask" ? folder / "backlit" / name : folder / name;
}

}  // namespace

std::string photo_stem(const FixtureSession& s, std::int64_t ring, std::int64_t stop, std::int64_t shot,
                       bool backlit) {
  std::string stem = fmt::format("{}_r{:02}_s{:03}", safe_name(s.session, "turntable"), ring, stop);
  // A backlit stem carries no shot number because turntable() gives the mask pass a single shot
  // per stop. With a safe name of vase, shot 2 of several at ring 1, stop 3 is vase_r01_s003_b2,
  // and its mask is vase_r01_s003_backlit.
  if (backlit) stem += "_backlit";
  if (!backlit && s.shots > 1) stem += fmt::format("_b{}", shot);
  return stem;
}

FixtureSession turntable(FixtureSession shape) {
  FixtureSession s = std::move(shape);
  // Rows already in the shape are dropped, so edits to rows belong after this call.
  s.rows.clear();
  const std::vector<std::string> passes = s.mask_pass ? std::vector<std::string>{"photo", "mask"}
                                                      : std::vector<std::string>{"photo"};
  const auto npasses = static_cast<std::int64_t>(passes.size());
  const bool alternate = s.alternate && s.rings * npasses > 1;
  const double step = 360.0 / static_cast<double>(s.stops);
  std::int64_t clock = 0;
  for (std::int64_t r = 0; r < s.rings; ++r) {
    for (std::int64_t p = 0; p < npasses; ++p) {
      // Sweeps are counted across rings and passes together. With two rings and a mask pass, both
      // photo sweeps (0 and 2) run forwards and both mask sweeps (1 and 3) backwards; without
      // masks, ring 2 runs backwards.
      const bool backwards = alternate && (r * npasses + p) % 2 == 1;
      const bool mask = passes[static_cast<std::size_t>(p)] == "mask";
      for (std::int64_t k = 0; k < s.stops; ++k) {
        const std::int64_t j = backwards ? s.stops - 1 - k : k;
        // A landing a few hundredths off, different at every stop.
        const double err = static_cast<double>((j * 7 + r * 3) % 5 - 2) * 0.011;
        const std::int64_t shots = mask ? 1 : s.shots;
        for (std::int64_t shot = 0; shot < shots; ++shot) {
          FixtureShot row;
          row.ring = r + 1;
          row.stop = j + 1;
          row.shot = shot + 1;
          row.turn_target = static_cast<double>(j) * step;
          // The error follows the stop number, not the visiting order, so a stop lands alike in
          // both passes. At ring 1, stop 1 the error is -0.022, and the reading wraps to 359.978
          // instead of going negative.
          row.turn = daderuvid::pyfmt::mod(row.turn_target + err, 360.0);
          row.turn_error = err;
          if (s.tilt0) row.tilt = *s.tilt0 + static_cast<double>(r) * s.tilt_step_head;
          if (s.slide0) row.slide = *s.slide0 + static_cast<double>(r) * s.slide_step;
          row.time = time_after(clock);
          clock += 3;
          row.pass = mask ? "mask" : "photo";
          // Masks are JPEG even in a raw session, so the extension here and row.file below have to
          // change together.
          row.photo = photo_stem(s, r + 1, j + 1, shot + 1, mask) + (s.file == PhotoFile::raw && !mask ? ".NEF" : ".jpg");
          row.file = mask ? PhotoFile::jpeg : s.file;
          s.rows.push_back(std::move(row));
        }
      }
    }
  }
  return s;
}

std::string session_json_text(const FixtureSession& s, const fs::path& folder) {
  const std::string folder_text = s.photo_folder ? *s.photo_folder : path_to_utf8(folder);
  Json plan = Json::object();
  plan["stops"] = s.stops;
  plan["rings"] = s.rings;
  plan["shots"] = s.shots;
  plan["direction"] = s.direction < 0 ? -1 : 1;
  plan["precise"] = true;
  plan["settle"] = 1.0;
  plan["mask_pass"] = s.mask_pass;
  plan["tilt_step"] = s.tilt_step_head;
  plan["tilt_step_head"] = s.tilt_step_head;
  plan["tilt_ring1_head"] = nullptr;
  plan["slide_step"] = s.slide_step;
  plan["alternate"] = s.alternate;
  plan["return_to_start"] = true;
  plan["autofocus"] = false;
  plan["engine"] = s.engine;
  plan["watch_folder"] = s.watch_folder;
  plan["out_folder"] = path_to_utf8(folder.parent_path());
  plan["session"] = s.session;
  plan["watch_timeout"] = 120;
  plan["tilt_ref"] = s.tilt_ref ? *s.tilt_ref : Json(nullptr);
  const auto rounded = [](const std::optional<double>& v) {
    return v ? Json(daderuvid::pyfmt::round(*v, 3)) : Json(nullptr);
  };
  Json record = Json::object();
  record["tool"] = std::string(TOOL_NAME) + " " + std::string(VERSION);
  record["started"] = "2024-11-12T14:30:05";
  record["plan"] = plan;
  record["turn_start_deg"] = rounded(s.turn0);
  record["tilt_start_deg"] = rounded(s.tilt0);
  record["slide_start_cm"] = rounded(s.slide0);
  record["turn_sdk"] = "pan";
  record["mask_folder"] = s.mask_pass ? Json("backlit") : Json(nullptr);
  // With the watch engine the record names the watched folder and the photo_folder override is
  // ignored; write_session still puts the drawn photos under the session folder.
  record["photo_folder"] = s.engine == "watch" ? s.watch_folder : folder_text;
  record["finished"] = "2024-11-12T14:41:17";
  return json_file_text(record);
}

std::string capture_log_text(const std::vector<FixtureShot>& rows) {
  std::vector<CsvField> header(std::begin(CSV_FIELDS), std::end(CSV_FIELDS));
  std::string text = csv_row_text(header);
  for (const FixtureShot& row : rows) {
    const std::vector<CsvField> cells{
        row.photo,
        row.ring,
        row.stop,
        row.shot,
        fixed(row.turn_target, 3),
        field(three(row.turn)),
        field(three(row.turn_error)),
        field(three(row.tilt)),
        field(three(row.slide)),
        row.mode,
        row.move_s ? CsvField(*row.move_s) : CsvField(),
        row.time,
        row.pass,
        row.how,
    };
    text += csv_row_text(cells);
  }
  return text;
}

void write_session(const fs::path& folder, const FixtureSession& s) {
  fs::create_directories(folder);
  write_file_atomic(folder / "session.json", session_json_text(s, folder));
  write_file_atomic(folder / "capture_log.csv", capture_log_text(s.rows));
  for (const FixtureShot& row : s.rows) {
    // A row without a photo name stays in the log but puts no files on disk.
    if (row.photo.empty()) continue;
    const fs::path photo = photo_path(folder, row);
    fs::create_directories(photo.parent_path());
    const std::string jpeg = object_jpeg(s.width, s.height, row.turn_target, row.pass == "mask");
    if (row.file == PhotoFile::jpeg) write_file_atomic(photo, jpeg);
    if (row.file == PhotoFile::raw) {
      // The small lit thumbnail comes first, so a reader that settles for the first stream gets 40
      // x 30 instead of the full size.
      write_file_atomic(photo, fake_raw({object_jpeg(40, 30, row.turn_target, false), jpeg}));
    }
    // The foreign text must be written first, so that the capture's own write below meets an
    // existing sidecar.
    if (row.sidecar == SidecarKind::foreign) write_file_atomic(sidecar_path(photo), foreign_sidecar_text());
    if (row.sidecar != SidecarKind::none) write_xmp_sidecar(photo, sidecar_fields(s, row));
  }
}

std::string object_jpeg(int width, int height, double turn_deg, bool backlit, int quality) {
  cv::Mat img(height, width, CV_8UC3, backlit ? cv::Scalar(245, 245, 245) : cv::Scalar(40, 36, 34));
  const cv::Point centre(width / 2, height * 11 / 20);
  const cv::Scalar body = backlit ? cv::Scalar(18, 18, 18) : cv::Scalar(70, 150, 215);
  const cv::Scalar handle = backlit ? cv::Scalar(18, 18, 18) : cv::Scalar(60, 60, 190);
  // A vase: a round body, a neck, and a handle that goes round with the plate.
  cv::ellipse(img, centre, cv::Size(width / 5, height / 4), 0, 0, 360, body, cv::FILLED, cv::LINE_AA);
  cv::rectangle(img, cv::Point(centre.x - width / 14, height / 6), cv::Point(centre.x + width / 14, centre.y),
                body, cv::FILLED, cv::LINE_AA);
  const double a = turn_deg * std::numbers::pi / 180.0;
  // The handle moves with the sine of the angle: at width 160 it sits at x = 80 for 0 degrees and
  // 120 for 90. Angles such as 0 and 180 therefore draw the same picture.
  const int hx = centre.x + static_cast<int>(std::lround(std::sin(a) * width / 4.0));
  cv::circle(img, cv::Point(hx, centre.y - height / 8), std::max(2, height / 14), handle, cv::FILLED,
             cv::LINE_AA);
  // The silhouette gets no texture, which keeps it one flat dark shape.
  if (!backlit) {
    // Some texture for the photogrammetry programs and the encoder.
    for (int i = 0; i < 6; ++i) {
      const int x = centre.x - width / 6 + i * width / 18;
      cv::line(img, cv::Point(x, centre.y - height / 10), cv::Point(x + width / 40, centre.y + height / 6),
               cv::Scalar(30, 90 + 20 * i, 160), 1, cv::LINE_AA);
    }
  }
  return jpeg_of(img, quality);
}

std::string fake_raw(const std::vector<std::string>& jpegs) {
  // A little-endian TIFF head, then sensor-like bytes (no JPEG signature in them).
  std::string data("II*\0\x08\0\0\0", 8);
  // The values run from 20 to 219, so the byte 0xFF that starts every JPEG marker cannot occur
  // here.
  for (int i = 0; i < 600; ++i) data += static_cast<char>((i * 37 + 11) % 200 + 20);
  for (const std::string& j : jpegs) {
    data += j;
    data += std::string(16, '\0');
  }
  return data;
}

std::string foreign_sidecar_text() {
  return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "  <rdf:Description rdf:about=\"\"\n"
         "    xmlns:dev=\"http://ns.example.org/develop/1.0/\"\n"
         "    dev:Exposure=\"+0.35\"\n"
         "    dev:WhiteBalance=\"Daylight\"/>\n"
         " </rdf:RDF>\n"
         "</x:xmpmeta>\n";
}

}  // namespace pivotta::testing
