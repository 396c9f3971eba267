// The planning side of the FOCUS STACK tab, free of widgets: the tab's settings
// as one record, the plan record a run is started with (17 entries, stored whole
// in the stack's session record), the largest step by the chosen way, how
// closely the slider can be expected to land, the replan (which rows show, the
// positions, the warnings and blockers, the plan line and its optics text, the
// time), the settings the tab saves, and the search for stacks in an output
// folder that did not finish.
//
// Plain values and pure functions, safe on any thread (the tab calls them on
// the GUI thread); stopped_stacks reads the file system. Nothing here reads
// time.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/choices.h"
#include "app/core/ilink.h"
#include "app/core/values.h"

namespace pivotta {

class Prefs;

// ---------------------------------------------------------------- tables

inline constexpr ChoiceTable STACK_STEP_BY({
    {"lens", "From the lens"},
    {"step", "Step size"},
    {"count", "Number of photos"},
});

inline constexpr ChoiceTable STACK_ENGINES({
    {"dcc", "digiCamControl  (USB: Nikon, Canon...)"},
    {"watch", "Watch folder  (any camera brand)"},
    {"card", "daderuvid shutter cable  (photos stay on the card)"},
    {"none", "No camera  (motion only)"},
});

// How closely the slider lands on a linked rig's own numeric move, and with no
// slider connected (mm).
inline constexpr double STACK_PRECISION_MM = 0.2;
// The range's ends must be this far apart (mm), and no more photos than this.
inline constexpr double STACK_MIN_SPAN_MM = 0.05;
inline constexpr std::int64_t STACK_MAX_PHOTOS = 999;

// Seconds a photo takes by engine in the time estimate (2.0 for another kind).
double stack_shot_s(std::string_view engine);

// (width, height) of a sensor key in mm; (23.5, 15.6) for a key no row has.
std::pair<double, double> stack_sensor_wh(std::string_view key);

// ---------------------------------------------------------------- records

// What the tab's fields hold, as numbers and keys.
struct StackSettings {
  double near_mm = 50.0;
  double far_mm = 70.0;
  std::string step_by = "lens";
  double step_mm = 1.0;  // the Step size field
  std::int64_t count = 20;
  double mag = 0.5;
  double fnum = 8.0;
  std::string sensor = "apsc_n";
  std::int64_t overlap = 30;
  double settle = 2.0;
  std::string engine = "dcc";
  std::string watch;
  std::int64_t wait = 120;
  bool return_near = true;
  std::string out_folder;
  std::string session = "stack";

  friend bool operator==(const StackSettings&, const StackSettings&) = default;
};

// The plan a run is started with; stored whole in the session record.
struct StackPlan {
  double near_mm = 0.0;
  double far_mm = 0.0;
  std::string step_by = "lens";
  double step_mm = 0.0;  // rounded to 4 decimals
  std::int64_t count = 0;
  double mag = 0.0;
  double fnum = 0.0;
  std::string sensor;
  std::int64_t overlap = 0;
  double settle = 0.0;
  std::string engine = "none";
  std::string watch;
  std::int64_t wait = 0;
  bool return_near = false;  // "return"
  std::string out_folder;
  std::string session = "stack";
  std::vector<double> positions;  // mm, each rounded to 4 decimals

  friend bool operator==(const StackPlan&, const StackPlan&) = default;

  // The 17 entries in their stored order.
  Json to_json() const;
  // A stored plan; a missing entry keeps its default, one of the wrong kind is
  // refused with ValueError naming it.
  static StackPlan from_json(const Json& j);
};

// ---------------------------------------------------------------- planning

// What the replan needs to know about the slider.
struct SlideFacts {
  bool slider = false;    // a unit serves as the logical axis SLIDE
  bool numeric = false;   // a linked rig's head places it with its own numeric move
  std::optional<double> err_max;  // the tuned worst landing, cm; none or 0: never tuned
  std::optional<Limits> limits;   // the tuned safe travel, cm; none: not tuned
};

// The largest step (mm): from the depth of field and the overlap in "lens" mode,
// else the Step size field.
double stack_step_mm(const StackSettings& s);
// How closely the slider lands (mm): 0.2 without a slider or on a rig's numeric
// move, else max(0.1, err_max x 10) when tuned, else 0.5.
double stack_precision_mm(const SlideFacts& slide);

struct StackReplan {
  // The rows shown for the step mode and the engine.
  bool show_overlap = false;
  bool show_step = false;
  bool show_count = false;
  bool show_watch = false;  // the watch folder and the photo wait
  bool show_card = false;
  std::vector<double> positions;
  double spacing = 0.0;  // the actual step, 0.0 for a single position
  std::int64_t seconds = 0;
  std::string text;  // the plan line without its warnings and blockers
  std::vector<std::string> warnings;
  std::vector<std::string> blockers;
};

StackReplan stack_replan(const StackSettings& s, const SlideFacts& slide);

// The plan record of the settings and the positions of their replan.
StackPlan stack_plan(const StackSettings& s, const std::vector<double>& positions);

// Copies the plan into the 16 "stack_" settings; the Step size field goes in as
// typed (`step_field`), never the lens-derived step.
void save_stack_prefs(Prefs& prefs, const StackPlan& plan, double step_field);

// ---------------------------------------------------------------- stopped stacks

struct StoppedStack {
  std::filesystem::path folder;
  Json meta;  // the session record as read
  std::int64_t done = 0;  // complete rows of its log
};

// What the search for stopped stacks found: the stacks RESUME may carry on;
// one line for each stopped stack it may not, naming it and why (a session
// record that cannot be read among them); and one line for each log row left
// out of an offered stack (a torn last line, which the resume cuts off).
struct StackSearch {
  std::vector<StoppedStack> stacks;
  std::vector<std::string> not_offered;
  std::vector<std::string> refused;
};

// The focus stacks one folder level below `out` whose session record is not
// finished and whose log holds fewer complete rows than it has positions,
// newest session.json first (equal times keep the listing's order). A stopped
// stack whose log is missing or cannot be read, holds a row that does not
// read or does not name its frames 1 to n once each, or whose folder holds
// photos beyond the one frame after the last row (check_stopped_stack), is
// not offered: it gets a line instead, and nothing in it is touched. So does
// a session.json that cannot be read (not a regular file, too large, not a
// JSON object); one of another kind, or whose "plan" is not an object, is
// passed over. A file-system failure while listing or reading a record's time
// gives an empty result. Reads every candidate's log whole: call it off the
// GUI thread. Never throws.
StackSearch stopped_stacks(const std::filesystem::path& out);

}  // namespace pivotta
