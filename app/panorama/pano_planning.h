// What the PANORAMA tab decides, without its widgets: the plan record from the
// tab's control values and the window's tilt answers; the re-plan (field of
// view, rows, shooting order, coverage, run time, the tilt limits label, the
// bracketing hint, the plan line with its warnings and blockers); the problems
// START and RESUME refuse with and the questions they ask; the stopped
// panoramas of an output folder and how many positions of one were shot; what
// a progress record of the run shows; the ending of a run; and the settings the
// tab keeps.
//
// Pure functions of their arguments but for stopped_sessions (reads the output
// folder) and save_pano_prefs (writes into the given settings). Any thread; the
// tab calls them on the GUI thread. Nothing here reads time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/run_texts.h"
#include "app/core/battery_check.h"
#include "app/core/values.h"
#include "app/panorama/pano_plan.h"
#include "app/panorama/plan_summary.h"
#include "app/panorama/view_geometry.h"

namespace pivotta {

class Prefs;

// The tab's control values as they stand.
struct PanoForm {
  double focal = 24.0;
  std::string sensor = "ff";
  double sw = 36.0;
  double sh = 24.0;
  std::string mount = "portrait_cw";
  std::string lens = "rect";
  std::int64_t overlap = 30;  // whole percent
  std::int64_t rows = 0;
  bool zenith = true;
  bool nadir = false;
  bool pan_right = true;
  bool precise = false;
  std::string bracket = "none";
  std::int64_t frames = 3;
  double ev = 2.0;
  std::string order = "zero_first";
  std::string engine = "dcc";
  std::string watch;
  std::int64_t wait = 120;
  double settle = 1.0;
  std::string out_folder;
  std::string session = "pano";
};

// The lowest and highest camera pitch the taught limits allow (margins kept);
// none without a usable reference.
using PitchLimits = std::optional<std::pair<double, double>>;

// The plan record: the form's values (texts trimmed, the overlap as a fraction,
// an empty session "pano"), the pitch limits (-30 and +30 without any), the
// reference when it is usable and which way the head turns for up.
PanoPlan pano_plan_of(const PanoForm& form, const Json& ref, const PitchLimits& limits);

// The camera's pitch now from the taught level; 0.0 without a reading or a
// usable reference.
double camera_pitch_now(const Json& ref, const std::optional<double>& raw);

// What a re-plan knows of the window besides the plan.
struct ReplanFacts {
  bool has_yaw = false;         // a PAN, or else TURN, axis is assigned
  std::string yaw_sdk = "pan";  // its device axis and tuning, for the time estimate
  Json yaw_profile = Json::object();
  bool has_pitch = false;  // a TILT axis is assigned
  bool any_linked = false;  // some unit is linked at all
  Json ref = Json::object();
  std::string ref_text;      // the window's one-line state of the limits
  double pitch_now = 0.0;    // camera_pitch_now()
  // The display name of the first connected head whose role is Turntable.
  std::optional<std::string> turntable_head;
};

struct PanoReplan {
  Extent fov{60.0, 40.0};
  std::string lens = "rect";
  std::vector<Row> rows;
  std::vector<Shot> shots;
  // The pitch hand-chosen rows were centred on; none for a grid or one row.
  std::optional<double> centre;
  std::string limits_text;
  std::string limits_colour;  // empty: the label's own look
  bool bracket_fields = false;  // frames, EV and order enabled
  std::string bracket_hint;
  bool show_watch = false;
  bool show_card = false;
  Coverage cover;
  double seconds = 0.0;
  std::string text;
  std::vector<std::string> warnings;
  std::vector<std::string> blockers;
};

PanoReplan pano_replan(const PanoPlan& p, const ReplanFacts& f);

// ---------------------------------------------------------------- START

struct StartFacts {
  bool has_yaw = false;
  bool has_pitch = false;
  bool watch_ok = false;  // the plan's watch folder names an existing folder
  Json ref = Json::object();
  // The units of the axes in axis order (one serving two axes twice).
  std::vector<BatteryUnit> batteries;
  // The shots the plan takes (the tab's latest re-plan): whether the camera
  // tilts up far enough to need the highest tilt.
  std::vector<Shot> shots;
};

// The refusals of START in the order tested; empty: it may go on.
std::vector<std::string> pano_start_problems(const PanoPlan& p, const StartFacts& f);

// The tilt range question (title "Panorama").
std::string pano_start_question(const std::vector<Shot>& shots, bool nadir, const Json& ref);

// One row record per distinct row of the shot list, in shot-list order.
std::vector<Row> rows_of_shots(const std::vector<Shot>& shots);

// "Panorama started: ..." for the log.
std::string pano_start_log(const std::vector<Shot>& shots, const PanoPlan& p, bool centred);

// Photos per position: the plan's frames when it brackets, else 1.
std::int64_t bracket_size(const PanoPlan& p);
// The film strip's size for a bracket: 3 to 9.
int strip_keep(std::int64_t bracket);

// ---------------------------------------------------------------- RESUME

inline constexpr std::string_view NO_STOPPED_PANO =
    "No stopped panorama to resume in the output folder (only panoramas started with v1.0.12 or later can be "
    "resumed).";

struct StoppedPano {
  std::filesystem::path folder;
  Json meta;
  std::vector<FrameRow> frames;  // the usable rows of its log
  std::int64_t done = 0;         // positions with their whole bracket logged
};

// What the search for stopped panoramas found: the sessions RESUME may carry
// on; one line for each stopped session it may not, naming it and why (a
// session record that cannot be read among them); and one line (file and
// line) for each log row of an offered session left out: for its photo name,
// or as a torn last line.
struct PanoSearch {
  std::vector<StoppedPano> sessions;
  std::vector<std::string> not_offered;
  std::vector<std::string> refused;
};

// The panorama session folders one level inside the output field's folder (the
// working folder when the field is blank) that did not finish and have shots,
// newest session.json first. One whose log is missing, cannot be read or
// holds a row that does not read, or whose folder holds photos beyond the one
// position a kill can leave half shot (check_stopped_pano), is not offered: it
// gets a line, and nothing in it is touched. So does a session.json that
// cannot be read (not a regular file, too large, not a JSON object); a
// file-system error while searching gives none. Reads every candidate's log
// whole: call it off the GUI thread.
PanoSearch stopped_sessions(const std::string& out_field);

// Positions with a whole bracket logged.
std::int64_t done_positions(const std::vector<FrameRow>& frames, std::int64_t bracket);

struct ResumeFacts {
  bool has_yaw = false;
  bool has_pitch = false;
  std::vector<BatteryUnit> batteries;
};

std::vector<std::string> pano_resume_problems(const std::vector<Shot>& stored, const ResumeFacts& f);
std::string pano_resume_question(const std::string& name, std::int64_t done, std::size_t total);
std::string pano_resume_log(const std::string& name, std::int64_t done, std::size_t total);

// ---------------------------------------------------------------- the run's reports

// What one pano_progress record changes; an absent field stays as it is.
struct PanoReadout {
  std::optional<std::pair<std::string, std::string>> log;  // text, colour ("" for the default)
  std::optional<std::string> position;
  std::optional<std::int64_t> bar;
  std::optional<std::pair<std::int64_t, std::int64_t>> map;  // done, now (-1: none)
  std::optional<std::string> row;
  std::optional<std::string> eta;
  std::optional<std::string> state;
  bool restyle = false;  // the state line's colour is set (amber or not)
  bool amber = false;
};
PanoReadout pano_readout(const Json& d, const std::vector<Shot>& shots);


// The film strip's label of a photo: "r02 p005 b2" from pano_r02_p005_b2.jpg.
std::string pano_frame_label(const std::string& path);

struct PanoEnding {
  std::string state;
  std::string log;
  std::string colour;
  bool finished = false;  // TIME LEFT "0:00" and every shot done on the map
};
// `photos_in`: the folder the photos are in when it is not the session folder
// `folder` (the camera software's watch folder); `on_card`: the shutter cable
// fired them, so they are still on the camera's card.
PanoEnding pano_ending(const std::string& why, const std::string& folder,
                       const std::optional<std::string>& photos_in = std::nullopt, bool on_card = false);

// The map's and the preview's first heights in a splitter `height` pixels high
// (240 at least): 72 % for the map.
std::pair<int, int> first_split_sizes(int height);

// ---------------------------------------------------------------- settings

// Copies the plan into the tab's 25 "pano_" settings; `overlap_pct` is the
// overlap box's whole percent.
void save_pano_prefs(Prefs& prefs, const PanoPlan& p, std::int64_t overlap_pct);

}  // namespace pivotta
