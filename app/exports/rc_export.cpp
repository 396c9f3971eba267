/*
 * Writes each photo's camera pose into a sidecar beside its image, and the photo's mask next to
 * it. For each row, the step finds the image, computes the pose and hands both to the sidecar
 * writer, which merges the row's log fields with those of an existing sidecar of the capture's own
 * before the whole text is built anew. The field scanner and the unescaping read back what the
 * text builder wrote, so a change to the attribute format has to be made on both sides.
 */
#include "app/exports/rc_export.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/identity.h"
#include "app/core/json_file.h"
#include "app/core/paths.h"
#include "app/exports/export_job.h"
#include "app/exports/image_info.h"
#include "app/runs/xmp_sidecar.h"
#include "capture/text_rules.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

// The log column of each own field, in the fields' order.
constexpr std::pair<std::string_view, std::string_view> ROW_FIELDS[] = {
    {"Ring", "ring"},          {"Stop", "stop"},
    {"Shot", "shot"},          {"TurnTargetDeg", "turn_target_deg"},
    {"TurnDeg", "turn_deg"},   {"TurnErrorDeg", "turn_error_deg"},
    {"TiltDeg", "tilt_deg"},   {"SlideCm", "slide_cm"},
    {"Mode", "mode"},          {"Pass", "pass"},
    {"CapturedAt", "time"},
};

// Bytes from 0x80 up count as word characters, so a UTF-8 letter in a key is not split. The
// parameter is unsigned because a plain char may be negative there and fail the comparison.
bool word_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

// The search resumes behind the inserted text, so a replacement is not scanned again: with "&amp;"
// to "&", "&amp;amp;" becomes "&amp;" and not "&".
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

// A key's place in the fields, or none.
std::optional<std::size_t> place_of(const OwnFields& fields, std::string_view key) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].first == key) return i;
  }
  return std::nullopt;
}

// A key already present keeps its place and takes the new value; a new key goes to the end. This
// keeps the field order stable when a sidecar is rewritten.
void set_field(OwnFields& fields, const std::string& key, std::string value) {
  if (const auto at = place_of(fields, key)) {
    fields[*at].second = std::move(value);
  } else {
    fields.emplace_back(key, std::move(value));
  }
}

std::string joined(const Vec3& v) { return fmt(v[0]) + " " + fmt(v[1]) + " " + fmt(v[2]); }

std::string sidecar_text(const OwnFields& own, const Vec3& centre, const Rotation& rot,
                         std::optional<double> focal35) {
  std::vector<std::pair<std::string, std::string>> xcr{
      {"Version", "3"},
      {"PosePrior", "initial"},
      {"Coordinates", "absolute"},
      {"Rotation", joined(rot[0]) + " " + joined(rot[1]) + " " + joined(rot[2])},
  };
  // Without a focal length the whole calibration block is left out and the sidecar carries the
  // pose alone.
  if (focal35) {
    xcr.insert(xcr.end(), {{"FocalLength35mm", fmt(*focal35)},
                           {"Skew", "0"},
                           {"AspectRatio", "1"},
                           {"PrincipalPointU", "0"},
                           {"PrincipalPointV", "0"},
                           {"CalibrationPrior", "initial"},
                           {"CalibrationGroup", "-1"},
                           {"DistortionModel", "brown3"},
                           {"DistortionCoeficients", "0 0 0 0 0 0"},
                           {"DistortionGroup", "-1"}});
  }
  xcr.insert(xcr.end(), {{"InTexturing", "1"}, {"InMeshing", "1"}});
  std::vector<std::string> attributes;
  for (const auto& [key, value] : xcr) attributes.push_back("    xcr:" + key + "=\"" + xml_escape(value) + "\"");
  for (const auto& [key, value] : own) {
    // A field with no value is dropped, while one with an empty text is still written as an empty
    // attribute.
    if (value) attributes.push_back("    zrpt:" + key + "=\"" + xml_escape(*value) + "\"");
  }
  // Closes the Description's start tag on whichever attribute came last. The xcr entries are
  // always there, so the list is not empty here.
  attributes.back() += ">";
  std::string text;
  const auto line = [&](std::string_view s) {
    text += s;
    text += LINE_END;
  };
  line("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">");
  line(fmt::format(" <rdf:RDF xmlns:rdf=\"{}\">", RDF_NS));
  line("  <rdf:Description rdf:about=\"\"");
  line(fmt::format("    xmlns:xcr=\"{}\"", XCR_NS));
  line(fmt::format("    xmlns:zrpt=\"{}\"", XMP_NS));
  for (const std::string& a : attributes) line(a);
  line("   <xcr:Position>" + joined(centre) + "</xcr:Position>");
  line("  </rdf:Description>");
  line(" </rdf:RDF>");
  line("</x:xmpmeta>");
  return text;
}

}  // namespace

OwnFields row_fields(const PhotoRecord& row) {
  OwnFields fields;
  for (const auto& [key, column] : ROW_FIELDS) {
    std::optional<std::string> value = row.cell(column);
    // Absent and empty are treated alike for this key only. Other absent cells stay as fields
    // without a value, so the result has one entry for each table row.
    if (key == "Pass" && (!value || value->empty())) value = "photo";
    fields.emplace_back(std::string(key), std::move(value));
  }
  return fields;
}

// A plain text scan, not an XML parser: zrpt:Ring="2" gives Ring with "2". The namespace
// declaration is not taken for a field, since its prefix is followed by an equals sign and not a
// colon. Every field returned has a value, which the sidecar writer relies on when it dereferences
// them.
OwnFields sidecar_fields(std::string_view text) {
  static constexpr std::string_view PREFIX = "zrpt:";
  OwnFields fields;
  std::size_t pos = 0;
  while ((pos = text.find(PREFIX, pos)) != std::string_view::npos) {
    std::size_t i = pos + PREFIX.size();
    const std::size_t key_start = i;
    while (i < text.size() && word_char(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t key_end = i;
    if (key_end > key_start && i + 1 < text.size() && text[i] == '=' && text[i + 1] == '"') {
      const std::size_t value_start = i + 2;
      const std::size_t close = text.find('"', value_start);
      if (close != std::string_view::npos) {
        set_field(fields, std::string(text.substr(key_start, key_end - key_start)),
                  xml_unescape(text.substr(value_start, close - value_start)));
        // Continues behind the closing quote, so a "zrpt:" inside a value is not read as another
        // field.
        pos = close + 1;
        continue;
      }
    }
    pos += PREFIX.size();
  }
  return fields;
}

// The function shares its name with the formatting library's namespace; fmt::format still finds
// the library, because lookup before :: ignores functions.
std::string fmt(double v) {
  // Written as a negated comparison so that NaN, which compares false, also gives "0".
  if (!(std::fabs(v) > 1e-12)) return "0";
  std::string s = daderuvid::pyfmt::fixed(v, 9);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    // 1.5 goes from "1.500000000" to "1.5"; 2 goes through "2." and loses its point here.
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

std::string xml_unescape(std::string_view text) {
  std::string out(text);
  replace_all(out, "&quot;", "\"");
  replace_all(out, "&lt;", "<");
  replace_all(out, "&gt;", ">");
  // Has to come last: "&amp;lt;" stands for the text "&lt;", and undoing the ampersand first would
  // turn it into "<".
  replace_all(out, "&amp;", "&");
  return out;
}

std::string_view result_text(SidecarResult result) {
  switch (result) {
    case SidecarResult::written: return "written";
    case SidecarResult::updated: return "updated";
    case SidecarResult::skipped: return "skipped";
  }
  return "skipped";
}

namespace {

// Far more than any sidecar holds: a larger file in a sidecar's place is not read.
constexpr std::uintmax_t SIDECAR_LIMIT = 16u << 20;

}  // namespace

// Decides between three cases: no file there gives a new sidecar, the capture's own is merged and
// rewritten, and anything else is left as it is with skipped returned before any write.
SidecarResult write_rc_sidecar(const fs::path& image, const PhotoRecord& row, const Vec3& centre,
                               const Rotation& rot, std::optional<double> focal35) {
  const fs::path side = sidecar_path(image);
  OwnFields own;
  for (auto& [key, value] : row_fields(row)) {
    if (value && !value->empty()) own.emplace_back(key, std::move(value));
  }
  SidecarResult result = SidecarResult::written;
  std::error_code ec;
  // The link itself is examined, not its target, so a link pointing nowhere still counts as
  // something in the sidecar's place.
  if (fs::exists(fs::symlink_status(side, ec))) {
    std::string text;
    // Only a regular file of a sidecar's size is read: a pipe or a device in
    // its place is another program's, and is left alone unread.
    try {
      text = capture::text::decode_replacing(read_regular_file(side, SIDECAR_LIMIT));
    } catch (const OsError&) {
      return SidecarResult::skipped;
    }
    if (!is_own_sidecar(text, /*with_pose_prior=*/true)) return SidecarResult::skipped;
    // Values in the existing sidecar win over the log's: Ring 3 in the file replaces Ring 2 from
    // the row. Row fields that the file lacks are kept.
    for (auto& [key, value] : sidecar_fields(text)) set_field(own, key, std::move(*value));
    result = SidecarResult::updated;
  }
  // Set after the merge, so it names the program that writes now and not the one carried over from
  // the old sidecar.
  set_field(own, "Tool", std::string(TOOL_NAME) + " " + std::string(VERSION));
  write_file_atomic(side, sidecar_text(own, centre, rot, focal35));
  return result;
}

void do_rc(ExportJob& job) {
  const Session& sess = job.sess();
  std::int64_t written = 0;
  std::int64_t updated = 0;
  std::int64_t skipped = 0;
  std::int64_t masks = 0;
  // The folder of the last image found, for the closing message. Still empty after the loop, it
  // means that no row had an image, which includes a session without photos.
  std::optional<fs::path> folder;
  const auto total = static_cast<std::int64_t>(sess.photos.size());
  for (std::int64_t n = 0; n < total; ++n) {
    const PhotoRecord& row = sess.photos[static_cast<std::size_t>(n)];
    // The check is the last thing before the sidecar and mask are written
    // beside the photo.
    job.progress(n, total, "RealityCapture");
    job.check();
    const std::optional<fs::path> image = image_for(row, job.index());
    if (!image) continue;
    folder = image->parent_path();
    const CameraPose pose = camera_pose(row, sess, job.options().geo);
    switch (write_rc_sidecar(*image, row, pose.centre, pose.rotation, job.focal35())) {
      case SidecarResult::written: ++written; break;
      case SidecarResult::updated: ++updated; break;
      case SidecarResult::skipped: ++skipped; break;
    }
    // Does not depend on the sidecar's result: a photo whose sidecar was skipped still gets its
    // mask.
    if (const std::optional<std::string> mask = job.mask_bytes_sized(stem(row.text("photo")), *image)) {
      fs::path file = *image;
      // Appended to the full name, extension included: a.jpg gets a.jpg.mask.png.
      file += ".mask.png";
      write_file_atomic(file, *mask);
      ++masks;
    }
  }
  if (!folder) throw ExportError("RealityCapture: none of the photos were found.");
  std::string line = fmt::format("RealityCapture: pose priors in {} sidecar(s) in {}", written + updated,
                                 path_to_utf8(*folder));
  if (skipped > 0) line += fmt::format("; {} left alone because another program's sidecar is already there", skipped);
  if (masks > 0) line += fmt::format("; {} mask(s) as <photo>.mask.png", masks);
  line += ". Drag that folder into RealityCapture / RealityScan.";
  job.say(std::move(line));
}

}  // namespace pivotta
