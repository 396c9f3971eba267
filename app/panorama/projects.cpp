/*
 * Writes a panorama's two stitching projects, a Papywizard XML file and a Hugin .pto file, from
 * the plan and the frames logged so far. Frame records are first reduced to those with a photo and
 * a readable place, then names are checked, the lens is read from the plan, and each file's text
 * is built whole before it is written atomically. Plans and frames arrive as JSON, or as the run's
 * own types, which are turned into JSON so that both take the same path. Values missing from a
 * frame drop that frame, while a faulty plan throws.
 */
#include "app/panorama/projects.h"

#include <cmath>
#include <map>
#include <numbers>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "app/core/abort.h"
#include "app/core/atomic_file.h"
#include "app/core/errors.h"
#include "app/core/identity.h"
#include "app/core/paths.h"
#include "app/exports/image_info.h"
#include "app/runs/xmp_sidecar.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

// Both project files end their lines this way; joined() adds it after every line, the last
// included.
constexpr std::string_view CRLF = "\r\n";
// The diagonal of a full-frame sensor, mm.
constexpr double FULL_FRAME_DIAGONAL = 43.27;

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// A plan value that must be a number.
double plan_number(const Json& plan, const char* key) {
  // A number stored as text is refused too: unlike the frame cells below, plan values are not
  // parsed from strings.
  const auto it = plan.find(key);
  if (it == plan.end() || !it->is_number()) {
    throw ValueError(std::string("the plan's \"") + key + "\" is missing or not a number");
  }
  return it->get<double>();
}

std::string plan_text(const Json& plan, const char* key) {
  const auto it = plan.find(key);
  if (it == plan.end() || !it->is_string()) {
    throw ValueError(std::string("the plan's \"") + key + "\" is missing or not a text");
  }
  return it->get<std::string>();
}

// A frame's value as text: texts as they are, numbers as the log writes them,
// none for null or a missing key.
std::optional<std::string> cell_text(const Json& frame, const char* key) {
  // Used where the text itself matters, as for the bracket, or where blank must be told from
  // unreadable, as for the yaw. A boolean, list or object counts as none, like null.
  const auto it = frame.find(key);
  if (it == frame.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return it->dump();
  if (it->is_number()) return pyfmt::repr(it->get<double>());
  return std::nullopt;
}

// A frame's value as a finite number; none when it does not read.
std::optional<double> cell_number(const Json& frame, const char* key) {
  const auto it = frame.find(key);
  if (it == frame.end()) return std::nullopt;
  std::optional<double> value;
  if (it->is_number()) {
    value = it->get<double>();
  } else if (it->is_string()) {
    value = real_number(it->get<std::string>());
  }
  // Texts such as "nan" or "inf" must not reach the project files as a position, so a value that
  // is not finite counts as unreadable.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// Row and position identify a bracket's stack, so a fractional type is not rounded: the JSON
// number 3.0 gives none, while 3 gives 3.
std::optional<std::int64_t> cell_whole(const Json& frame, const char* key) {
  const auto it = frame.find(key);
  if (it == frame.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_string()) return whole_number(it->get<std::string>());
  return std::nullopt;
}

// "--" may not stand inside an XML comment: hyphen runs are broken up with
// blanks ("a--b" becomes "a- -b").
std::string comment_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Looking at the last character written, not the last one read, also breaks longer runs:
    // "a---b" becomes "a- - -b". A hyphen at the very end is harmless because the caller puts a
    // blank before the closing mark.
    if (c == '-' && !out.empty() && out.back() == '-') out += ' ';
    out += c;
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += CRLF;
  }
  return text;
}

std::string folder_name(const fs::path& folder) {
  fs::path f = folder;
  if (!f.has_filename()) f = f.parent_path();  // "session/" names "session"
  return path_to_utf8(f.filename());
}

// Resolves links and relative parts so that two spellings of one folder compare equal; the path
// need not exist. When the file system cannot answer, the comparison falls back on the spelling
// alone, tidied of "." and "..".
fs::path canonical_folder(const fs::path& p) {
  std::error_code ec;
  fs::path out = fs::weakly_canonical(fs::absolute(p, ec), ec);
  if (ec) return fs::absolute(p, ec).lexically_normal();
  return out;
}

// The name a Hugin image line gives a photo: the bare name inside the session
// folder, else its full path; a raw project names the TIFF of the same base name.
std::string image_name(const fs::path& folder, const ProjectFrame& f, bool raw) {
  std::string name;
  if (canonical_folder(f.path.parent_path()) == canonical_folder(folder)) {
    name = f.photo;
  } else {
    name = path_to_utf8(f.path);
  }
  // Only the extension changes and the folder part stays: "IMG_1.CR2" becomes "IMG_1.tif". The
  // checks below look at the name as it will stand in the project.
  if (raw) name = path_to_utf8(path_from_utf8(name).replace_extension(".tif"));
  // An image name ends at the next quotation mark and its line at a line
  // break, and the format has no escape for either: such a name would cut
  // the line short or split it.
  if (name.find('"') != std::string::npos) {
    throw Abort("The Hugin project was not written: the photo " + name +
                     " has a quotation mark (\") in its name, which a Hugin project cannot hold. Rename the photo "
                     "without it to have the project written.");
  }
  if (name.find_first_of("\r\n") != std::string::npos) {
    throw Abort("The Hugin project was not written: the photo " + pyfmt::repr(name) +
                " has a line break in its name, which a Hugin project cannot hold. Rename the photo without it to "
                "have the project written.");
  }
  return name;
}

}  // namespace

ProjectLens ProjectLens::from_plan(const Json& plan) {
  if (!plan.is_object()) throw ValueError("the plan is not a record");
  ProjectLens lens;
  lens.focal = plan_number(plan, "focal");
  lens.sw = plan_number(plan, "sw");
  lens.sh = plan_number(plan, "sh");
  lens.mount = plan_text(plan, "mount");
  // The lens type may be absent or null, and then the default of ProjectLens stays; present with
  // another type than text, it throws like the required keys.
  const auto it = plan.find("lens");
  if (it != plan.end() && !it->is_null()) lens.lens = plan_text(plan, "lens");
  return lens;
}

// Brings a yaw of 0 to 360 into the range above -180 up to 180: 350 becomes -10 and 180 stays 180.
// It takes off one turn at most, so a yaw of 720 would come out as 360.
double project_yaw(double yaw) { return yaw > 180.0 ? yaw - 360.0 : yaw; }

double focal35(const ProjectLens& lens) {
  const double diagonal = std::sqrt(lens.sw * lens.sw + lens.sh * lens.sh);
  // Written as a negation so that a diagonal that is not a number is refused along with zero.
  if (!(diagonal > 0.0)) throw ValueError("the plan's sensor has no size (\"sw\" and \"sh\" are 0)");
  return lens.focal * FULL_FRAME_DIAGONAL / diagonal;
}

// Keeps the order of the records, on which the image numbers of both files rest. A record without
// the "photo" key is malformed and throws, while a null or empty photo is a frame shot without a
// camera and is passed over.
std::vector<ProjectFrame> project_frames(const fs::path& folder, const std::vector<Json>& frames) {
  std::vector<ProjectFrame> out;
  for (const Json& frame : frames) {
    if (!frame.is_object()) throw ValueError("a frame is not a record");
    if (!frame.contains("photo")) throw ValueError("a frame has no \"photo\"");
    const std::optional<std::string> photo = cell_text(frame, "photo");
    if (!photo || photo->empty()) continue;
    ProjectFrame f;
    f.photo = *photo;
    const std::optional<std::string> path = cell_text(frame, "_path");
    // A record may carry the photo's full path under "_path", for a photo kept elsewhere;
    // otherwise the photo is taken to lie in the session folder.
    f.path = path && !path->empty() ? path_from_utf8(*path) : folder / path_from_utf8(*photo);

    const std::optional<std::int64_t> row = cell_whole(frame, "row");
    const std::optional<std::int64_t> pos = cell_whole(frame, "pos");
    const std::optional<std::string> bracket = cell_text(frame, "bracket");
    const std::optional<double> ev = cell_number(frame, "ev");
    const std::optional<std::string> yaw_text = cell_text(frame, "yaw");
    // The measured yaw wins, and the planned one stands in only when the measured one is blank or
    // absent. A yaw that is there but does not read gives none, so the frame is left out below
    // instead of being placed at its target.
    const std::optional<double> yaw =
        yaw_text && !yaw_text->empty() ? cell_number(frame, "yaw") : cell_number(frame, "yaw_target");
    const std::optional<double> pitch = cell_number(frame, "pitch");
    // A row cut short by a crash: placed nowhere rather than failing both files.
    if (!row || !pos || !bracket || bracket->empty() || !ev || !yaw || !pitch) continue;
    f.row = *row;
    f.pos = *pos;
    f.bracket = *bracket;
    f.ev = *ev;
    f.yaw = project_yaw(*yaw);
    f.pitch = *pitch;
    out.push_back(std::move(f));
  }
  return out;
}

// One answer serves every image line. Whether the project is raw is decided by the first frame
// alone, even if its file is gone; the size comes from the first photo that exists and can be
// measured. If none can, the default size of HuginImage stays.
HuginImage first_image(const std::vector<ProjectFrame>& frames) {
  HuginImage image;
  if (frames.empty()) return image;
  image.raw = is_raw(frames.front().path);
  // A missing photo has no size to give, and a guessed one would give every
  // image, and the panorama worked out from it, a wrong size.
  for (const ProjectFrame& f : frames) {
    std::error_code ec;
    if (!fs::is_regular_file(f.path, ec)) continue;
    if (const std::optional<PixelSize> size = image_size(f.path); size && size->width > 0 && size->height > 0) {
      image.w = size->width;
      image.h = size->height;
      break;
    }
  }
  return image;
}

std::string papywizard_text(const std::string& name, const ProjectLens& lens, const std::vector<ProjectFrame>& frames) {
  // Both portrait mounts are written as plain "portrait" here; which way the camera was turned
  // goes only into the Hugin roll.
  const bool landscape = lens.mount == "landscape";
  std::vector<std::string> lines = {
      R"(<?xml version="1.0" encoding="utf-8"?>)",
      R"(<papywizard version="c">)",
      "  <header>",
      "    <general>",
      "      <title>" + xml_escape(name) + "</title>",
      "      <comment>" + xml_escape(std::string(TOOL_NAME) + " " + std::string(VERSION)) + "</comment>",
      "    </general>",
      R"(    <shooting mode="preset">)",
      "      <headOrientation>up</headOrientation>",
      std::string("      <cameraOrientation>") + (landscape ? "landscape" : "portrait") + "</cameraOrientation>",
      "    </shooting>",
      "    <camera></camera>",
      std::string("    <lens type=\"") + (lens.lens == "rect" ? "rectilinear" : "fisheye") + "\">",
      "      <focal>" + pyfmt::fixed(focal35(lens), 1) + "</focal>",
      "    </lens>",
      "  </header>",
      "  <shoot>",
  };
  // The ids count frames from 1 through the whole file, not within a position; the bracket
  // attribute tells the frames of one position apart.
  std::int64_t id = 0;
  for (const ProjectFrame& f : frames) {
    lines.push_back("    <pict bracket=\"" + xml_escape(f.bracket) + "\" id=\"" + std::to_string(++id) + "\">");
    // Escaping comes first, then the hyphen runs are broken up, so the name can neither open
    // markup nor end the comment early.
    lines.push_back("      <!-- " + comment_safe(xml_escape(f.photo)) + " -->");
    lines.push_back("      <position yaw=\"" + pyfmt::fixed(f.yaw, 2) + "\" pitch=\"" + pyfmt::fixed(f.pitch, 2) +
                    "\" roll=\"0.00\"/>");
    lines.push_back("    </pict>");
  }
  lines.push_back("  </shoot>");
  lines.push_back("</papywizard>");
  return joined(lines);
}

std::string hugin_text(const fs::path& folder, const ProjectLens& lens, const HuginImage& image,
                       const std::vector<ProjectFrame>& frames) {
  // The view angle below divides by the focal length, so zero is refused before any arithmetic.
  if (lens.focal == 0.0) throw ValueError("the plan's \"focal\" is 0");
  static const std::map<std::string, double, std::less<>> ROLL = {
      {"landscape", 0.0}, {"portrait_cw", 90.0}, {"portrait_ccw", -90.0}};
  const auto roll_it = ROLL.find(lens.mount);
  if (roll_it == ROLL.end()) throw ValueError("the plan's \"mount\" is unknown: " + pyfmt::repr(lens.mount));
  // A portrait-shaped file holds upright pixels already: its width spans the
  // sensor's shorter side and it needs no roll.
  const bool upright = image.w < image.h;
  const double across = upright ? std::min(lens.sw, lens.sh) : std::max(lens.sw, lens.sh);
  const double roll = upright ? 0.0 : roll_it->second;
  // Horizontal view in degrees. With 36 mm across and a 20 mm focal length, a rectilinear lens
  // gives 2 * atan(0.9) = 83.97, and the equidistant formula for the others gives 1.8 radians =
  // 103.13.
  const double v = lens.lens == "rect" ? degrees(2.0 * std::atan(across / (2.0 * lens.focal)))
                                       : degrees(across / lens.focal);
  int projection = 0;
  if (lens.lens == "fisheye") projection = 3;
  if (lens.lens == "circular") projection = 2;

  const auto whole = [](double x) { return static_cast<std::int64_t>(std::trunc(x)); };
  const double w = static_cast<double>(image.w);
  // The canvas keeps the photos' own pixels per degree: 6000 pixels over 83.97 degrees give 25722
  // x 12861. Both sides use the image width, which keeps the scale equal, and the minimums hold
  // when the images are tiny or their size is 0.
  const std::int64_t pano_w = std::max<std::int64_t>(2000, whole(w * 360.0 / v));
  const std::int64_t pano_h = std::max<std::int64_t>(1000, whole(w * 180.0 / v));

  std::vector<std::string> lines = {
      "# hugin project file",
      "#hugin_ptoversion 2",
      "# written by " + std::string(TOOL_NAME) + " " + std::string(VERSION) +
          ": positions as shot; run the control points and optimise in Hugin",
      fmt::format("p f2 w{} h{} v360 E0 R0 n\"TIFF_m c:LZW r:CROP\"", pano_w, pano_h),
      "m g1 i0 m2 p0.00784314",
      "",
  };
  // (row, pos) to the index of the stack's first image.
  std::map<std::pair<std::int64_t, std::int64_t>, std::size_t> stack_first;
  std::size_t stacks = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const ProjectFrame& f = frames[i];
    std::string link;
    // The first frame of a position opens a new stack number and the later ones point to that
    // frame's image index. Two positions of three frames give j0, j=0, j=0, j1, j=3, j=3.
    const auto [it, first] = stack_first.try_emplace({f.row, f.pos}, i);
    link = first ? std::to_string(stacks++) : "=" + std::to_string(it->second);
    // Only image 0 carries the view angle; the others say "v=0" to share it, so optimising the
    // lens changes all of them together. The sign of the offset turns because a brighter frame has
    // a lower exposure value: +2 EV is written as Eev-2.
    lines.push_back(fmt::format(
        "i w{} h{} f{} {} Ra0 Rb0 Rc0 Rd0 Re0 Eev{} Er1 Eb1 r{} p{} y{} TrX0 TrY0 TrZ0 Tpy0 Tpp0 j{} "
        "a0 b0 c0 d0 e0 g0 t0 Va1 Vb0 Vc0 Vd0 Vx0 Vy0 Vm5 n\"{}\"",
        image.w, image.h, projection, i == 0 ? "v" + pyfmt::fixed(v, 4) : std::string("v=0"), pyfmt::g(-f.ev),
        pyfmt::g(roll), pyfmt::fixed(f.pitch, 3), pyfmt::fixed(f.yaw, 3), link, image_name(folder, f, image.raw)));
  }
  // The bare "v" line names no variable to optimise, which leaves that choice to the user in
  // Hugin.
  lines.insert(lines.end(), {"", "v", "", "# end"});
  return joined(lines);
}

fs::path papywizard_path(const fs::path& folder) {
  // The ending is appended as text instead of replacing an extension, so a folder name with a dot
  // in it, such as "pano_1.5", stays whole.
  return folder / path_from_utf8(folder_name(folder) + ".papywizard.xml");
}

// The "_tif" mark keeps a project that names developed TIFFs apart from one that names the photos
// themselves, so neither overwrites the other.
fs::path hugin_path(const fs::path& folder, bool raw) {
  return folder / path_from_utf8(folder_name(folder) + (raw ? "_tif" : "") + ".pto");
}

namespace {

// A name that is not UTF-8 text goes into neither file (the Papywizard file
// would be no XML, and the photo's size cannot be asked through its path):
// refused before anything is written, naming the folder or the photo.
void refuse_names_not_utf8(const fs::path& folder, const std::vector<ProjectFrame>& frames) {
  const std::string cause = "is not UTF-8 text, which the project files cannot hold. Rename ";
  const std::string name = folder_name(folder);
  if (!path_is_utf8(path_from_utf8(name))) {
    throw Abort("The panorama projects were not written: the name of the session folder " + path_shown(folder) + " " +
                cause + "the folder to have them written.");
  }
  for (const ProjectFrame& f : frames) {
    if (!path_is_utf8(path_from_utf8(f.photo))) {
      throw Abort("The panorama projects were not written: the name of the photo " +
                  path_shown(path_from_utf8(f.photo)) + " " + cause + "the photo to have them written.");
    }
    if (!path_is_utf8(f.path)) {
      throw Abort("The panorama projects were not written: the path of the photo " + path_shown(f.path) + " " + cause +
                  "its folder to have them written.");
    }
  }
}

}  // namespace

std::vector<fs::path> write_pano_projects(const fs::path& folder, const Json& plan, const std::vector<Json>& frames) {
  const std::vector<ProjectFrame> placed = project_frames(folder, frames);
  // With no frame that can be placed, nothing is written and files from an earlier call stay as
  // they are.
  if (placed.empty()) return {};
  refuse_names_not_utf8(folder, placed);
  const ProjectLens lens = ProjectLens::from_plan(plan);
  const fs::path papywizard = papywizard_path(folder);
  // The text is complete before the writing starts, so a fault in the plan that shows here leaves
  // the existing file alone. The Hugin file comes second: a photo name only Hugin cannot hold
  // still leaves a current Papywizard file.
  write_file_atomic(papywizard, papywizard_text(folder_name(folder), lens, placed));
  const HuginImage image = first_image(placed);
  const fs::path hugin = hugin_path(folder, image.raw);
  write_file_atomic(hugin, hugin_text(folder, lens, image, placed));
  return {papywizard, hugin};
}

std::vector<fs::path> write_pano_projects(const fs::path& folder, const PanoPlan& plan,
                                          const std::vector<FrameRow>& frames) {
  std::vector<Json> rows;
  rows.reserve(frames.size());
  // Going through JSON makes a running panorama and one read back from its folder give their
  // projects by the same rules.
  for (const FrameRow& f : frames) rows.push_back(f.to_json());
  return write_pano_projects(folder, plan.to_json(), rows);
}

// Wraps the JSON form as a callable value for callers that are handed a writer; it captures
// nothing, so it can be kept and called at any time.
PanoProjectWriter pano_project_writer() {
  return [](const fs::path& folder, const Json& plan, const std::vector<Json>& frames) {
    return write_pano_projects(folder, plan, frames);
  };
}

std::vector<fs::path> pano_project_paths(const fs::path& folder) {
  // Names both Hugin variants, since which one was written depends on the frames. The paths are
  // built from the folder name alone and may not exist.
  return {papywizard_path(folder), hugin_path(folder, false), hugin_path(folder, true)};
}

}  // namespace pivotta
