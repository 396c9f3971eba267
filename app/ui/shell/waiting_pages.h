// WaitingPages: what the other tabs and the gear call on PHOTOGRAMMETRY,
// PANORAMA, MOTION, PRECISION TUNING and TURNTABLE while those pages are not
// made yet. Each call makes the page first (through the window's `made`
// functions, which answer the page or null when there is none) and then goes
// to it, so a finished capture's session, the lens of a tilt teach, a stored
// position and a landing check reach the page as they would a page made at
// start. The trace folder alone makes nothing: a TURNTABLE page not made yet
// would answer its output folder field as loaded, so that is the answer.
// Once a page is made, its tab's callers are handed the page itself.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/control/pose_slot_watcher.h"
#include "app/ui/seams/focal_source.h"
#include "app/ui/seams/landing_check.h"
#include "app/ui/seams/session_target.h"
#include "app/units/trace_folder.h"

namespace pivotta {

class WaitingPages final : public SessionTarget,
                           public FocalSource,
                           public PoseSlotWatcher,
                           public LandingCheck,
                           public TraceFolder {
 public:
  struct Made {
    std::function<SessionTarget*()> session;
    std::function<const FocalSource*()> focal;
    std::function<PoseSlotWatcher*()> poses;
    std::function<LandingCheck*()> landings;
    // The TURNTABLE page if it is made (never makes it), and the output
    // folder its field would show, trimmed, were it made now.
    std::function<const TraceFolder*()> trace;
    std::function<std::string()> loaded_out_folder;
  };
  explicit WaitingPages(Made made) : made_(std::move(made)) {}

  void set_session(const std::string& folder) override {
    if (SessionTarget* page = made_.session()) page->set_session(folder);
  }
  double focal() const override {
    const FocalSource* page = made_.focal();
    return page != nullptr ? page->focal() : 0.0;
  }
  std::size_t key_count() const override {
    const PoseSlotWatcher* page = made_.poses();
    return page != nullptr ? page->key_count() : 0;
  }
  void p_stored(std::int64_t slot) override {
    if (PoseSlotWatcher* page = made_.poses()) page->p_stored(slot);
  }
  void p_cleared(std::optional<std::int64_t> slot) override {
    if (PoseSlotWatcher* page = made_.poses()) page->p_cleared(slot);
  }
  void check_landings() override {
    if (LandingCheck* page = made_.landings()) page->check_landings();
  }
  std::string out_folder() const override {
    const TraceFolder* page = made_.trace();
    return page != nullptr ? page->out_folder() : made_.loaded_out_folder();
  }

 private:
  Made made_;
};

}  // namespace pivotta
