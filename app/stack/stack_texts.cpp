/*
 * Turns the facts of a focus stack into the words the user reads, from the checks before a start
 * to the line at its end. These are functions of their arguments alone: they keep no state between
 * calls, so they need no order among themselves. While a stack runs, its progress messages pass
 * one by one through stack_readout, and the text of the closing stack_done chooses the branch in
 * stack_ending. The 0-based positions of the run become 1-based photo numbers here.
 */
#include "app/stack/stack_texts.h"

#include <algorithm>
#include <cmath>

#include "app/core/palette.h"
#include "app/core/run_texts.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

// Collects every problem instead of stopping at the first, so the user can put them all right in
// one go; an empty list means none was found.
std::vector<std::string> stack_start_problems(const StackStartFacts& f) {
  std::vector<std::string> out;
  if (!f.slider) out.emplace_back("No slider: connect a ZuvovaZUV (on its own or linked).");
  if (f.out_folder.empty()) out.emplace_back("Choose an output folder.");
  if (f.engine == "watch" && !f.watch_ok) out.emplace_back("Choose the folder the camera software saves into.");
  if (f.blocked) out.emplace_back("Check the plan line: something there stops the stack.");
  out.insert(out.end(), f.battery.begin(), f.battery.end());
  return out;
}

// Asks for no output folder, since a resumed stack goes on in the one it has. Battery lines count
// only with a slider connected.
std::vector<std::string> stack_resume_problems(const StackResumeFacts& f) {
  std::vector<std::string> out;
  if (!f.slider) {
    out.emplace_back("No slider: connect the ZuvovaZUV as before.");
  } else {
    out.insert(out.end(), f.battery.begin(), f.battery.end());
  }
  if (f.watch_engine && !f.watch_ok) out.emplace_back("The folder the camera software saves into is not there.");
  return out;
}

// `done` is both the count of photos taken and the index of the next position: with 7 of 20 done
// the text says "from photo 8", so `position_mm` has to be the position at index 7.
std::string stack_resume_question(const std::string& folder_name, std::int64_t done, std::int64_t total,
                                  double position_mm) {
  return "Carry on " + folder_name + ": " + std::to_string(done) + " of " + std::to_string(total) +
         " photos were taken before it stopped.\n\nThe rest go in the same folder, from photo " +
         std::to_string(done + 1) + " at " + pyfmt::fixed(position_mm, 2) +
         " mm. The slider remembers where it is, also after a power cut -- but this only works if the camera, the "
         "subject and the focus have not moved (a battery swap is fine if the camera stays put). Carry on?";
}

StackReadout stack_readout(const Json& d, const std::vector<double>& run_pos) {
  StackReadout r;
  if (!d.is_object()) return r;
  const std::string phase = d.value("phase", std::string());
  const auto total = static_cast<std::int64_t>(run_pos.size());
  // Messages without an index, such as the wait for the camera or the way back, leave photo, depth
  // and bar at their defaults. A total of 0 must stay out, as run_pos[0] is read below.
  if (const auto it = d.find("index"); it != d.end() && it->is_number_integer() && total != 0) {
    const std::int64_t index = it->get<std::int64_t>();
    // A move sends the 0-based index, a finished shot the count so far: of 20 positions, move 4
    // and then shot 5 both show "5 / 20".
    const std::int64_t shown = std::min(total, phase == "shot" ? index : index + 1);
    r.photo = std::to_string(shown) + " / " + std::to_string(total);
    // Back to a 0-based index, held within the list whatever index the message carries.
    const std::int64_t k = std::max<std::int64_t>(0, std::min(total - 1, shown - 1));
    r.depth = pyfmt::fixed(std::fabs(run_pos[static_cast<std::size_t>(k)] - run_pos[0]), 2) + " mm";
    if (phase == "shot") r.bar = index;
  }
  if (const auto it = d.find("eta"); it != d.end() && it->is_number()) r.eta = eta_text(it->get<double>());
  if (const auto it = d.find("text"); it != d.end() && it->is_string() && !it->get<std::string>().empty()) {
    r.state = it->get<std::string>();
  }
  r.amber = phase == "wait";
  return r;
}

// Gives the part after the last underscore, without folder or extension: "out/stack_007.nef" gives
// "007", while "DSC0042.jpg" has no underscore and gives "DSC0042". Both kinds of slash count on
// every platform.
std::string stack_frame_label(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A dot in first place begins the name, not an extension, and cutting there would leave nothing.
  if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
  const std::size_t under = name.rfind('_');
  return std::string(under == std::string_view::npos ? name : name.substr(under + 1));
}

// `why` is the text of stack_done: "moved" for a lone move, empty for a finished stack, anything
// else a stop or a fault. For a finished stack `on_card` goes before `photos_in`.
StackEnding stack_ending(const std::string& why, std::optional<double> slide_mm, std::int64_t photos,
                         const std::string& folder, const std::optional<std::string>& photos_in, bool on_card) {
  StackEnding e;
  if (why == "moved") {
    e.state = slide_mm ? "Slider at " + pyfmt::fixed(*slide_mm, 2) + " mm." : std::string();
    return e;
  }
  if (why.empty()) {
    if (on_card) {
      // Only the log and the sidecars are in the session until the card is imported.
      e.state = "Finished. The photos are on the camera's card: File > Import Card Photos brings them in.";
      e.log = "Focus stack finished: " + std::to_string(photos) + " photos. stack_log.csv and the sidecars are in " +
              folder + "; the photos are on the camera's card -- bring them in with File > Import Card Photos.";
    } else if (photos_in) {
      // The camera software named the photos: their order is its own.
      e.state = "Finished. Open the watch folder in your focus stacking program.";
      e.log = "Focus stack finished: " + std::to_string(photos) + " photos are in " + *photos_in +
              "; stack_log.csv is in " + folder + ".";
    } else {
      e.state = "Finished. Open the folder in your focus stacking program (the photos are numbered near to far).";
      e.log = "Focus stack finished: " + std::to_string(photos) + " photos and stack_log.csv are in " + folder + ".";
    }
    e.colour = std::string(C_TEAL);
    e.eta = "0:00";
    e.finished = true;
    return e;
  }
  e.state = "Ended: " + why;
  e.log = "Focus stack ended: " + why_hint(why) + ".";
  e.colour = std::string(why == "stopped" ? C_WARN : C_RED);
  return e;
}

}  // namespace pivotta
