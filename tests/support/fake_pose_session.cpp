/*
 * Plays a unit's session for tests on top of a real state record and command set. Sends,
 * refreshes, stores and idle waits are first written to the log and then passed to the test's hook
 * if one is set, so a hook that throws still leaves its call recorded. The status editors load the
 * general status, change a copy and store that copy back, which relies on the constructor having
 * stored a first status.
 */
#include "tests/support/fake_pose_session.h"

#include <algorithm>

#include <fmt/format.h>

#include "daderuvid/devices/models.h"
#include "daderuvid/pyfmt.h"

namespace daderuvid::testing {

const DaderuvidDeviceModel& fake_model_of(DeviceFamily family) {
  switch (family) {
    case DeviceFamily::HEAD_MODULE:
      return ZUDA_REZ();
    case DeviceFamily::SLIDE_MODULE:
      return SLIDE_MODULE();
    case DeviceFamily::DOLLY:
      return DUZAZ_IZ();
    case DeviceFamily::JIB:
      return VEV_ADA();
    case DeviceFamily::DORAZ_OVIR:
      return DORAZ_OVIR_PRO();
    case DeviceFamily::TRIPOD:
      return DORIRO_Z();
  }
  // Reached only by a value outside the listed cases; it falls back to the head module's model.
  return ZUDA_REZ();
}

// The state and the command set are both built from libs_, so libs_ has to stay declared before
// them in the class.
FakePoseSession::FakePoseSession(DeviceFamily family)
    : libs_(DeviceLibraries::of(fake_model_of(family))),
      state_(DeviceState::for_family(libs_)),
      commands_(std::make_unique<CommandSet>(libs_)) {
  // A default status goes in for whichever state type matches, because the editors below
  // dereference the loaded status without checking it.
  if (auto* h = dynamic_cast<HeadModuleState*>(state_.get())) h->general_status.store(LibHeadModuleMk2Status{});
  if (auto* d = dynamic_cast<DollyState*>(state_.get())) d->general_status.store(LibDollyStatus{});
  if (auto* s = dynamic_cast<SlideModuleState*>(state_.get())) s->general_status.store(LibSlideModuleStatus{});
  if (auto* j = dynamic_cast<JibState*>(state_.get())) j->general_status.store(LibJibStatus{});
  // Has to follow the stores above, as it edits the status they put in place.
  stand_on(std::nullopt);
}

DeviceFamily FakePoseSession::family() const { return libs_.family(); }

std::string FakePoseSession::display_name() const { return libs_.model().display_name(); }

// Readings are used up from the front until one is left, which then repeats: with A and B queued,
// the calls give A, B, B. A queued nullopt counts as a reading too.
std::optional<RigPose> FakePoseSession::absolute_pose() const {
  if (poses.empty()) return std::nullopt;
  std::optional<RigPose> pose = poses.front();
  if (poses.size() > 1) poses.pop_front();
  return pose;
}

void FakePoseSession::send(const DaderuvidCommand& command) {
  log.push_back(command.name);
  commands_sent.push_back(command);
  if (on_send) on_send(command);
}

void FakePoseSession::refresh_status() {
  log.emplace_back("refresh");
  if (on_refresh) on_refresh();
}

// Sorts a copy, so slots keeps the order in which poses were stored; a kind without an entry gives
// an empty list.
std::vector<std::int64_t> FakePoseSession::stored_poses(PoseKind kind) const {
  auto it = slots.find(kind);
  if (it == slots.end()) return {};
  std::vector<std::int64_t> out = it->second;
  std::sort(out.begin(), out.end());
  return out;
}

bool FakePoseSession::store_pose(std::int64_t index, PoseKind kind) {
  log.push_back(fmt::format("store({}, {})", index, pose_kind_value(kind)));
  // The hook's answer is final: slots is not touched here, so a hook that wants the pose listed
  // must add it itself.
  if (on_store) return on_store(index, kind);
  auto& held = slots[kind];
  // Storing index 3 twice keeps a single 3, and both calls are confirmed.
  if (std::find(held.begin(), held.end(), index) == held.end()) held.push_back(index);
  return true;
}

// Never waits by itself: the timeout is only logged and handed to the hook.
bool FakePoseSession::wait_until_idle(double timeout) {
  log.push_back("wait_until_idle(" + pyfmt::g(timeout) + ")");
  return on_wait_idle ? on_wait_idle(timeout) : true;
}

std::vector<std::string> FakePoseSession::sent() const {
  std::vector<std::string> out;
  for (const DaderuvidCommand& command : commands_sent) out.push_back(command.name);
  return out;
}

// The reference cast throws std::bad_cast when the unit is not a head. If edit throws, the old
// status stays in place.
void FakePoseSession::head(const std::function<void(LibHeadModuleMk2Status&)>& edit) {
  auto& h = dynamic_cast<HeadModuleState&>(*state_);
  LibHeadModuleMk2Status status = *h.general_status.load();
  edit(status);
  h.general_status.store(std::move(status));
}

void FakePoseSession::dolly(const std::function<void(LibDollyStatus&)>& edit) {
  auto& d = dynamic_cast<DollyState&>(*state_);
  LibDollyStatus status = *d.general_status.load();
  edit(status);
  d.general_status.store(std::move(status));
}

namespace {
// Does nothing when the state is of another type, so callers can list one edit per family and let
// the matching one take effect.
template <class State, class Edit>
void edit_status(DeviceState& state, Edit edit) {
  if (auto* s = dynamic_cast<State*>(&state)) {
    auto status = *s->general_status.load();
    edit(status);
    s->general_status.store(std::move(status));
  }
}
}  // namespace

// Each family names its field differently; slot 3 writes 3 into the matching one, and nullopt
// writes 255.
void FakePoseSession::stand_on(std::optional<std::int64_t> slot) {
  const std::int64_t index = slot.value_or(255);
  edit_status<HeadModuleState>(*state_, [&](auto& s) { s.current_keypose_aim_index = index; });
  edit_status<DollyState>(*state_, [&](auto& s) { s.keypose_aim_index = index; });
  edit_status<SlideModuleState>(*state_, [&](auto& s) { s.slider_end_index = index; });
  edit_status<JibState>(*state_, [&](auto& s) { s.slider_end_index = index; });
}

void FakePoseSession::set_moving(bool moving) {
  // Each family has its own enumerator for being under way, so the flag is translated separately
  // for each state type.
  edit_status<HeadModuleState>(*state_, [&](auto& s) {
    s.state = moving ? LibHeadModuleMk2HeadState::KEYPOSE_MOVING : LibHeadModuleMk2HeadState::IDLE;
  });
  edit_status<DollyState>(*state_, [&](auto& s) {
    s.state = moving ? LibDollyDollyState::PLANNED_MOVING : LibDollyDollyState::IDLE;
  });
  edit_status<SlideModuleState>(*state_, [&](auto& s) {
    s.state = moving ? LibSlideModuleSliderState::SLIDING : LibSlideModuleSliderState::IDLE;
  });
}

}  // namespace daderuvid::testing
