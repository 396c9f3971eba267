/*
 * Builds the texts and records a panorama run leaves behind. frame_row fixes a frame's numbers as
 * text once; log_text and pano_sidecar_fields then reuse those texts, so log and sidecar agree
 * digit for digit. The two bracket functions word the shutter steps for the user, with offsets
 * signed as in the frame row.
 */
#include "app/panorama/run_records.h"

#include <cmath>

#include "app/core/identity.h"
#include "app/core/paths.h"
#include "app/panorama/shot_order.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

std::string bracket_note(const std::string& base, const std::vector<BracketShutter>& shutters) {
  std::string text = "Bracket from " + base + ": ";
  for (std::size_t i = 0; i < shutters.size(); ++i) {
    if (i > 0) text += "  ";
    text += bracket_label(shutters[i]);
  }
  return text;
}

std::optional<std::string> bracket_warning(const std::string& base, const std::vector<BracketShutter>& shutters) {
  std::string off;
  for (const BracketShutter& b : shutters) {
    // The error decides, but the wanted offset is what gets listed; a step exactly 0.4 off still
    // passes.
    if (std::abs(b.error) <= 0.4) continue;
    if (!off.empty()) off += ", ";
    off += signed_g(b.offset);
  }
  if (off.empty()) return std::nullopt;
  return "The camera can't reach " + off + " EV exactly from " + base + " -- nearest speeds used.";
}

FrameRow frame_row(const Shot& s, std::int64_t bracket, const std::optional<std::filesystem::path>& photo,
                   double offset, const std::optional<std::string>& shutter, std::optional<double> yaw_now,
                   double pitch_now, const std::string& time) {
  FrameRow f;
  f.photo = photo ? path_to_utf8(photo->filename()) : std::string();
  f.row = s.row;
  f.pos = s.pos;
  f.bracket = bracket;
  f.ev = signed_g(offset);
  f.shutter = shutter.value_or("");
  // Planned yaws can run below zero when a row is shot backwards: -90 is logged as 270.000. The
  // measured yaw below is written without this reduction.
  f.yaw_target = pyfmt::fixed(pyfmt::mod(s.yaw, 360.0), 3);
  f.yaw = yaw_now ? pyfmt::fixed(*yaw_now, 3) : std::string();
  f.pitch_target = pyfmt::fixed(s.pitch, 3);
  f.pitch = pyfmt::fixed(pitch_now, 3);
  f.time = time;
  f.path = photo ? path_to_utf8(*photo) : std::string();
  return f;
}

std::string log_text(const std::vector<FrameRow>& frames) {
  std::vector<CsvField> header(PANO_CSV.begin(), PANO_CSV.end());
  // The header comes first even without frames, so an empty run still yields a log with its column
  // names.
  std::string text = csv_row_text(header);
  for (const FrameRow& f : frames) text += csv_row_text(f.log_fields());
  return text;
}

SidecarFields pano_sidecar_fields(const FrameRow& row) {
  // The return type is spelled out because the two returns differ in type; monostate marks a field
  // to leave out.
  const auto unless_empty = [](const std::string& text) -> SidecarValue {
    if (text.empty()) return std::monostate{};
    return text;
  };
  return {{"Tool", std::string(TOOL_NAME) + " " + std::string(VERSION)},
          {"Pass", std::string("panorama")},
          {"PanoRow", row.row},
          {"PanoPos", row.pos},
          {"Bracket", row.bracket ? SidecarValue(*row.bracket) : SidecarValue(std::monostate{})},
          {"BracketEV", row.ev},
          {"Shutter", unless_empty(row.shutter)},
          {"YawDeg", unless_empty(row.yaw)},
          {"PitchDeg", row.pitch},
          {"CapturedAt", row.time}};
}

}  // namespace pivotta
