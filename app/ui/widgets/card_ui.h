// What every run tab shares of the shutter-cable engine: its entry and hint in
// the camera choice, the "After each photo" field editing the setting
// `card_wait` (one value for every tab), the test photo behind the TURNTABLE
// tab's CHECK, and the note after a run that tells where the photos are.
//
//   auto [row, field] = card_wait_row(prefs);    // shown while the cable is chosen
//   std::thread([&] { card_test_job(bridge, links, clock); });  // CHECK, on a worker
//   card_note(prefs, log, run_engine, run_folder);              // first thing when a run ends
//
// Threads: card_wait_row, its field and card_note on the GUI thread, which
// alone touches the widgets and the settings; card_test_job on a short-lived
// worker, reporting only through the hub's queued engine_status. Time: the
// test photo waits on the links' futures through the Clock it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/bridge.h"
#include "app/core/choices.h"
#include "app/core/clock.h"
#include "app/core/ilink.h"
#include "app/core/log_fn.h"
#include "app/core/prefs.h"
#include "capture/capture_engines.h"

class QFrame;

namespace pivotta {

class NoScrollDoubleSpinBox;

// The shutter cable's entry in every tab's camera choice, after the camera
// server and the watch folder, before no camera; its key is the engine's kind.
inline constexpr Choice CARD_ITEM{"card", "daderuvid shutter cable  (photos stay on the card)"};

// The hint under the camera choice while the shutter cable is chosen.
inline constexpr std::string_view CARD_HINT =
    "The camera is fired through the shutter release cable plugged into a unit's camera port (a daderuvid "
    "shutter cable, or a 2.5 mm cable for your camera) -- no USB cable to the camera. The photos stay on the "
    "camera's card: turn the camera's image review on to see each one, and use manual focus. After the run, "
    "copy the photos to the PC (or connect the card) and use File > Import Card Photos.";

// What the TURNTABLE tab's hint says without a camera ("none", and any kind
// that has no hint of its own).
inline constexpr std::string_view NO_CAMERA_HINT = "The rig moves through every stop and pauses; no photos are taken.";

// The hint of an engine kind: the camera engines' own, else CARD_HINT for
// "card", else NO_CAMERA_HINT.
std::string_view engine_hint(std::string_view kind);

// The "After each photo" field.
inline constexpr double CARD_WAIT_MAX = 120.0;
inline constexpr double CARD_WAIT_STEP = 0.5;
inline constexpr int CARD_WAIT_DECIMALS = 1;
inline constexpr std::string_view CARD_WAIT_NAME = "After each photo";
inline constexpr std::string_view CARD_WAIT_TIP =
    "How long the rig waits after firing before it moves on: the exposure time plus the time the camera needs "
    "to save the photo (longer for RAW, long exposures and slow cards). Shared by every tab.";

// The test photo's report when it fired.
inline constexpr std::string_view CARD_TEST_FIRED =
    "Test photo fired -- check that the camera took it (image review on its screen). The photos stay on the card.";

// What the shutter cable's check says on arriving at the TURNTABLE tab, where
// nothing is fired: ready when `units` connected units can send the signal.
struct CardReadiness {
  bool ready = false;
  std::string text;  // "Shutter cable: ready on N unit(s) -- press CHECK to fire a test photo.", or why not
};
CardReadiness card_readiness(std::size_t units);

struct CardWaitRow {
  QFrame* row = nullptr;                   // the field row, to place in a tab's layout
  NoScrollDoubleSpinBox* field = nullptr;  // inside it
};

// A new "After each photo" field row (no parent) showing `card_wait` (seconds,
// 0 to 120, one decimal, steps of 0.5); every change of the field stores the
// new value under `card_wait` at once, and setting the first value stores
// nothing. `prefs` must outlive the field.
CardWaitRow card_wait_row(Prefs& prefs);

// Fires one test photo through `links` and reports it as one engine_status of
// the kind "card": true with CARD_TEST_FIRED, or false with "Shutter cable: "
// and the failure.
// Nothing is logged or counted. Never throws.
void card_test_job(BridgeSink& bridge, std::vector<std::shared_ptr<ILink>> links, ClockRef clock);

// The note's line for `fired` photos in `folder` (none: "the session folder").
std::string card_note_text(std::int64_t fired, const std::optional<std::filesystem::path>& folder);

// After a run: when its engine is the shutter cable's and fired at least one
// photo, remembers the run's folder (else the engine's) under
// `card_last_session` and logs card_note_text for every shot of the session
// (a resumed run's earlier ones too) in the accent colour; otherwise
// does nothing.
void card_note(Prefs& prefs, const LogFn& log, const capture::CameraEngine* engine,
               const std::optional<std::filesystem::path>& folder);

// A run tab's state line once the card import `res` (the import's result, its
// `session` the folder filled) has brought in the photos of `folder`: "Photos
// imported into <folder's name>."; none for a failed import or another session's.
std::optional<std::string> card_imported_line(const Json& res, const std::filesystem::path& folder);

}  // namespace pivotta
