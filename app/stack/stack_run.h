// StackRun: the worker thread "stack" behind the FOCUS STACK tab. A stack goes
// to the near end, then steps, settles and shoots up to the far end, finishing
// every move in the stack's direction so the slider's slack is always taken up
// the same way; it keeps the session folder (record, log, one sidecar per
// photo) and at the end can take the slider back to the near end. A stopped
// stack is carried on in its own folder from the first position without a
// complete log row. Given a lone target, the run makes one slider move (GO TO
// NEAR, GO TO FAR) and nothing else. Before every photo it fires or collects and
// every record, sidecar and row it writes it checks that the session folder is
// still the one it made or opened (RunFolder); a folder moved meanwhile ends the
// run with folder_lost_text. A watch folder's run checks its watch folder there
// too once a photo has come (WatchFolder), with every photo logged before the
// finished record, and again after the way back: a folder moved or replaced, or
// a logged photo gone, ends the run with watch_lost_text (or the line naming
// the photos gone). A resumed stack looks first, before anything moves, for the
// photos its log holds, and checks them with its own from then on.
//
//   auto run = std::make_shared<StackRun>(StackRun::Setup{.bridge = hub, .plan = plan, .axis = slide,
//                                                        .engine = engine, .clock = clock});
//   run->start();
//   ... run->cancel();                 // STOP, from the GUI thread
//   run->join_for(2.0);                // the window's bounded join at closing
//
// A Run (app/core/run.h): start, STOP, the bounded join, the folder.
// Threads: the run's own thread "stack" does all the work. The GUI thread
// builds and starts it, calls cancel(), and after stack_done reads folder(),
// rows() and resume() (behind the run's mutex). Moves are "move SLIDE" jobs on
// the slider's link, waited for in 0.1 s slices; the camera engine blocks the
// run's thread. Reports go through the BridgeSink: stack_progress,
// stack_photo and exactly one stack_done ("moved" after a lone move, "" when
// the stack finished, "stopped", or the fault's text).
//
// Time: every wait and pause goes through the Clock (pauses in 0.05 s slices,
// each looking at STOP); the stamps of the record and log read its wall time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/bridge.h"
#include "app/core/clock.h"
#include "app/core/ilink.h"
#include "app/core/run.h"
#include "app/core/run_waits.h"
#include "app/stack/stack_files.h"
#include "app/stack/stack_plan.h"
#include "capture/capture_engines.h"

namespace pivotta {

// Landing tolerances handed to every precise slider move of a stack (cm).
inline constexpr double STACK_SHORT_TOL_CM = 0.01;
inline constexpr double STACK_OVER_TOL_CM = 0.02;
// The camera's time-out per shot, and the pause of a stack without a camera (s).
inline constexpr double STACK_SHOOT_TIMEOUT_S = 90.0;
inline constexpr double STACK_NO_CAMERA_S = 0.3;

// A stopped stack to carry on: its folder, its record as read, and the photos
// it already has (the run starts at that position index).
struct StackResume {
  std::filesystem::path folder;
  Json meta = Json::object();
  std::int64_t done = 0;
};

class StackRun final : public Run {
 public:
  struct Setup {
    std::shared_ptr<BridgeSink> bridge;
    StackPlan plan;  // a resumed stack: the plan its record holds
    std::shared_ptr<ILink> link;  // the slider's unit link
    std::string sdk = "slide";    // the slider's device axis on that link
    std::shared_ptr<capture::CameraEngine> engine = nullptr;  // none: no photos
    std::optional<double> goto_mm = std::nullopt;  // a lone move there (mm)
    std::optional<StackResume> resume = std::nullopt;
    ClockRef clock;
  };

  // ValueError without a hub, a link or a clock. Nothing runs until start().
  explicit StackRun(Setup setup);
  ~StackRun() override;

  void start() override;
  void cancel() override;
  bool cancelled() const override;
  bool join_for(double seconds) override;
  // stack_done has been sent.
  bool done() const override;
  // None also for a lone move.
  std::optional<std::filesystem::path> folder() const override;
  std::optional<RunFolder> session() const override;

  // The rows this run logged (not those of earlier runs of a resumed stack).
  std::vector<StackRow> rows() const;
  // The stopped stack carried on, its "done" as the run found it when it began.
  std::optional<StackResume> resume() const;
  // Where a lone move measured the slider at its end (mm); none before that,
  // for a stack, or when the move reported no position. The unit's status
  // report of that moment may still be on its way when stack_done arrives.
  std::optional<double> moved_mm() const;
  // The run's camera engine; null without one.
  const capture::CameraEngine* engine() const;
  bool lone_move() const;

  struct State;  // the run's shared state, held by its thread

 private:
  std::shared_ptr<State> state_;
  std::unique_ptr<RunThread> thread_;  // after state_: it goes first
};

}  // namespace pivotta
