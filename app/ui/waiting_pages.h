// WaitingPages: what the other tabs call on PHOTOGRAMMETRY, PANORAMA and MOTION
// while those pages are not made yet. Each call makes the page first (through
// the window's `made` functions, which answer the page or null when there is
// none) and then goes to it, so a finished capture's session, the lens of a
// tilt teach and a stored position reach the page as they would a page made at
// start. Once a page is made, its tab's callers are handed the page itself.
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
#include "app/ui/focal_source.h"
#include "app/ui/session_target.h"

namespace pivotta {

class WaitingPages final : public SessionTarget, public FocalSource, public PoseSlotWatcher {
 public:
  struct Made {
    std::function<SessionTarget*()> session;
    std::function<const FocalSource*()> focal;
    std::function<PoseSlotWatcher*()> poses;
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

 private:
  Made made_;
};

}  // namespace pivotta
