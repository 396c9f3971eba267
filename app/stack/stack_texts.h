// What the FOCUS STACK tab decides and says around a run, as pure functions:
// the refusals of START and RESUME in their order, the RESUME question, the
// readouts a progress record gives (PHOTO, DEPTH, TIME LEFT, the bar and the
// state line), a film-strip frame's label, and the texts of each ending.
//
// Pure functions, safe on any thread (the tab calls them on the GUI thread).
// Nothing here reads time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/run_texts.h"
#include "app/core/values.h"

namespace pivotta {

// What START's checks look at.
struct StackStartFacts {
  bool slider = false;  // a slider is assigned and its unit's link is there
  std::string out_folder;
  std::string engine;
  bool watch_ok = false;  // the watch folder is set and an existing folder
  bool blocked = false;   // the plan line has a blocker
  std::vector<std::string> battery;  // start_battery_problems of the slider's unit
};
std::vector<std::string> stack_start_problems(const StackStartFacts& f);

// What RESUME's checks look at (of the stored plan).
struct StackResumeFacts {
  bool slider = false;
  std::vector<std::string> battery;
  bool watch_engine = false;
  bool watch_ok = false;
};
std::vector<std::string> stack_resume_problems(const StackResumeFacts& f);

// "Carry on <name>: 7 of 20 photos were taken before it stopped. ..." with the
// position of photo done + 1 (mm).
std::string stack_resume_question(const std::string& folder_name, std::int64_t done, std::int64_t total,
                                  double position_mm);


// What one progress record changes; none leaves a readout as it is.
struct StackReadout {
  std::optional<std::string> photo;  // "3 / 20"
  std::optional<std::string> depth;  // "2.50 mm"
  std::optional<std::string> eta;    // "4:05"
  std::optional<std::int64_t> bar;
  std::optional<std::string> state;
  bool amber = false;  // the state line in the warning colour ("wait")
};
StackReadout stack_readout(const Json& record, const std::vector<double>& run_pos);

// The part of the photo's stem after its last underscore, or the whole stem.
std::string stack_frame_label(std::string_view path);

// What an ending shows: the state line, the log line and its colour (none: no
// line), and TIME LEFT when it changes.
struct StackEnding {
  std::string state;
  std::optional<std::string> log;
  std::string colour;
  std::optional<std::string> eta;
  bool finished = false;  // every photo of the stack was taken
};
// `slide_mm` is where the slider reports now (for "moved"), `photos` the rows of
// this run and the resumed ones before it, `folder` the session folder's text,
// `photos_in` the folder the photos are in when it is not the session folder
// (the camera software's watch folder: the camera named them, not the run),
// `on_card` that the shutter cable fired them, so they are still on the card.
StackEnding stack_ending(const std::string& why, std::optional<double> slide_mm, std::int64_t photos,
                         const std::string& folder, const std::optional<std::string>& photos_in = std::nullopt,
                         bool on_card = false);

}  // namespace pivotta
