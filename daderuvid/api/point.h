#pragma once
// Point mode (device.point): a RireVEDO carried by a slider, a jib or a dolly
// (or a Zeviv E or Zidur O rig) holds a subject in view while the equipment
// moves. The operator opens point mode, gives the calibration steps the layout
// needs, confirms them, and teaches the subject by aiming at it from two places.
//
//   PointCalibration list = point.open();           // what the layout needs
//   point.set_head_reference();                     // the calls named by list.missing()
//   point.set_slider_placement({.on_ground = true});
//   point.calibrated();                             // point mode is ready
//   point.mark_first_aim();                         // aimed at the subject
//   point.mark_second_aim();                        // aimed again from elsewhere: held
//   point.release();
//   point.close();
//
// Point mode is a state of the head itself: the group asks the head into it and
// out of it and takes the head's general status as the truth. Every call runs on
// the caller's thread; waits poll the head's status through the group's Timebase.
// The calls that change the equipment pass the focus gate first (is_open, close
// and release do not), and every public call fails only with the public error
// kinds.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "daderuvid/api/capability.h"
#include "daderuvid/api/errors.h"
#include "daderuvid/api/record_json.h"
#include "daderuvid/devices/registry.h"
#include "daderuvid/protocol/generated/dore.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "daderuvid/session/session.h"
#include "daderuvid/timebase.h"

namespace daderuvid {

// Where the camera sits on a Zidur O, numbered as on its calibration figure (not
// as on the wire, where LEFT is 2 and RIGHT 3).
enum class CameraPosition : std::uint8_t { BACK = 1, RIGHT = 2, LEFT = 3 };

// "BACK", "RIGHT", "LEFT"; empty for a value that is no member.
std::string_view camera_position_name(CameraPosition position);

// One step of point mode's calibration, as the device reported it when the list
// was made.
struct PointStep {
  std::string name;         // head_reference, dolly_path, camera_position, jib_arm, slider_placement
  std::string title;        // the heading for the operator
  bool done = false;        // whether the step was done when the list was made
  std::string action;       // the call that performs the step
  std::string instruction;  // what the operator has to do

  // "[done]    <title>", or "[missing] <title>: <action>", a line break, ten
  // blanks and the instruction.
  std::string text() const;

  static constexpr auto json_fields() {
    return std::tuple{json_field("name", &PointStep::name), json_field("title", &PointStep::title),
                      json_field("done", &PointStep::done), json_field("action", &PointStep::action),
                      json_field("instruction", &PointStep::instruction)};
  }
  DADERUVID_JSONABLE(PointStep)

  friend bool operator==(const PointStep&, const PointStep&) = default;
};

// The calibration point mode needs on a layout, in order; a snapshot.
struct PointCalibration {
  std::optional<DdvSetup> layout;
  std::vector<PointStep> steps;

  // The steps not done, in the order of `steps`; the first is the next to do.
  std::vector<PointStep> missing() const;
  // No step is missing: calibrated() will make point mode ready.
  bool is_complete() const;

  // "Point mode calibration (<layout in lower case, or none>):" and one line per
  // step, indented by two blanks.
  std::string text() const;

  static constexpr auto json_fields() {
    return std::tuple{json_field("layout", &PointCalibration::layout), json_field("steps", &PointCalibration::steps)};
  }
  DADERUVID_JSONABLE(PointCalibration)

  friend bool operator==(const PointCalibration&, const PointCalibration&) = default;
};

// The arguments of set_jib_arm.
struct JibArm {
  std::int64_t length = 0;  // the ruler reading on the arm, 1 to 66
  // Lines visible on the counterweight rod, 1 to 5; none for a rod without lines ("-").
  std::optional<std::int64_t> rod_lines = std::nullopt;
};

// The arguments of set_slider_placement.
struct SliderPlacement {
  bool on_ground = false;  // on the ground (with its leg extensions), else on tripods
  // The rail's separate motor module is at the left end (camera looking
  // forward); none on a rail whose motor is built in, or to let the rail tell.
  std::optional<bool> motor_on_left = std::nullopt;
};

// What the Device hands its point group. Empty callbacks read as: no gate,
// no layout, no modules, no usable dolly path.
struct PointControlOptions {
  FocusGate focus_gate = {};                             // the focus group's gate
  std::function<std::optional<DdvSetup>()> layout = {};  // the unit's current layout
  std::function<std::vector<DeviceRef>()> modules = {};  // modules connected with the head
  std::function<bool()> dolly_path_ok = {};              // the dolly has a path and is on it
  TimebaseRef time = nullptr;                            // null: the system's clock and sleep
};

class PointControl {
 public:
  using Options = PointControlOptions;

  // Validates nothing and sends nothing.
  PointControl(std::shared_ptr<DaderuvidSession> session, CapabilitySet capabilities, Options options = {});

  PointControl(const PointControl&) = delete;
  PointControl& operator=(const PointControl&) = delete;

  // Whether point mode is ready: calibrated() was given and the head is still in
  // point mode. Sends nothing; false on a unit without point mode.
  bool is_open();
  // Puts the head into point mode and gives the calibration its layout needs.
  PointCalibration open();
  // Confirms the calibration; refused while a step is missing.
  void calibrated();
  // Takes the head out of point mode, back to stored poses. Any time.
  void close();

  // The calibration steps; each returns whether the head reported the step done
  // within 3 s of the command.
  bool set_head_reference();
  bool set_camera_position(CameraPosition position);
  bool set_jib_arm(JibArm arm);
  bool set_slider_placement(SliderPlacement placement);

  // Begins a new point, aimed at the subject.
  void mark_first_aim();
  // The second aim from elsewhere: true when the head holds the subject.
  bool mark_second_aim();
  // Lets go of the subject (or of a point being taught). Any time.
  void release();

  // "PointControl(open)" or "PointControl(closed)"; reads nothing from the unit.
  std::string text() const;

 private:
  friend struct PointTestPeer;
  enum class RailKind : std::uint8_t { INTEGRATED, MOTOR_MODULE };

  template <class Body>
  decltype(auto) gated(std::string_view command, Body&& body) {
    return surfaced([&]() -> decltype(auto) { return after_focus_setup(focus_gate_, command, body); });
  }

  void skip_turntable();
  const std::string& name() const;
  std::shared_ptr<const LibHeadModuleMk2Status> status() const;
  std::optional<LibHeadModuleMk2HeadState> head_state() const;
  bool head_in_point_mode() const;
  void require(std::string_view what) const;
  DdvSetup supported_layout(std::string_view what) const;
  std::vector<PointStep> steps(DdvSetup layout) const;
  std::string reference(DdvSetup layout) const;
  void require_point_mode(std::string_view command) const;
  void require_step(std::string_view name, std::string_view command);
  void require_ready(std::string_view command);
  void send_learn(LibHeadModuleMk2TargetLearnArgument argument);
  std::vector<std::int64_t> points() const;
  void let_go();
  std::optional<RailKind> rail_kind() const;
  bool wait(const std::function<bool()>& test, double timeout = 3.0);
  std::optional<DdvSetup> current_layout() const;
  void refresh_quietly() const;

  std::shared_ptr<DaderuvidSession> session_;
  const CapabilitySet capabilities_;
  const FocusGate focus_gate_;
  const std::function<std::optional<DdvSetup>()> layout_;
  const std::function<std::vector<DeviceRef>()> modules_;
  const std::function<bool()> dolly_path_ok_;
  const TimebaseRef time_;
  std::atomic<bool> ready_{false};     // calibrated() confirmed point mode and nothing cleared it since
  std::atomic<bool> learning_{false};  // a point is being taught: the first aim is not yet resolved
};

}  // namespace daderuvid
