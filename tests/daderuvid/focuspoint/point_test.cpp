// Point mode on scripted head sessions: the records, the guards, opening and
// closing, the calibration steps and teaching a point, on virtual time.

#include "daderuvid/api/point.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/daderuvid/core/log_capture.h"
#include "tests/daderuvid/focuspoint/scripted_head.h"
#include "tests/support/hex.h"

namespace daderuvid::testing {
namespace {

using Layout = std::optional<DdvSetup>;
using Arg = LibHeadModuleMk2TargetLearnArgument;

// ---------------------------------------------------------------- records

TEST(PointRecords, TextForms) {
  // The fields are name, title, done, action and instruction, in that order. A finished step
  // prints only its title, while a missing one adds the action and puts the instruction on a
  // second line.
  const PointStep done{"head_reference", "Head reference", true, "act()", "do it"};
  const PointStep missing{"jib_arm", "Jib arm", false, "act()", ""};
  EXPECT_EQ(done.text(), "[done]    Head reference");
  // Both tags are padded to ten characters, so the titles line up. An empty instruction still
  // leaves the line break and its ten spaces.
  EXPECT_EQ(missing.text(), "[missing] Jib arm: act()\n          ");
  EXPECT_EQ((PointCalibration{DdvSetup::PAN_TILT_DOLLY_AND_SLIDER, {}}).text(),
            "Point mode calibration (pan_tilt_dolly_and_slider):");
  // A calibration without a layout prints "none". Each step is indented by two spaces, but the
  // second line of a missing step is not shifted along with it.
  const PointCalibration two{std::nullopt, {done, missing}};
  EXPECT_EQ(two.text(),
            "Point mode calibration (none):\n  [done]    Head reference\n  [missing] Jib arm: act()\n          ");
}

TEST(PointRecords, MissingKeepsTheOrderAndJsonKeepsTheEllipsis) {
  // The finished step stands between the two missing ones, so a wrong order in missing() would
  // show. The order matters because the refusal of calibrated() lists the steps as the ones to do
  // next.
  const PointStep a{"a", "A", false, "f(x=…)", ""}, b{"b", "B", true, "", ""}, c{"c", "C", false, "", ""};
  const PointCalibration calibration{std::nullopt, {a, b, c}};
  EXPECT_EQ(calibration.missing(), (std::vector<PointStep>{a, c}));
  EXPECT_FALSE(calibration.is_complete());
  // A list with no steps counts as complete, so is_complete() alone does not show that any
  // calibration was done.
  EXPECT_TRUE((PointCalibration{DdvSetup::PAN_TILT_AND_JIB, {}}).is_complete());
  EXPECT_EQ(a.to_json(), R"j({"name": "a", "title": "A", "done": false, "action": "f(x=…)", "instruction": ""})j");
  EXPECT_EQ((PointCalibration{std::nullopt, {}}).to_json(), R"j({"layout": null, "steps": []})j");
  EXPECT_EQ((PointCalibration{DdvSetup::PAN_TILT_AND_SLIDE, {b}}).to_json(),
            R"j({"layout": "pan_tilt_and_slide", "steps": [{"name": "b", "title": "B", "done": true, "action": "", )j"
            R"j("instruction": ""}]})j");
}

// ---------------------------------------------------------------- the group

HeadScript in_point_mode() {
  // ui_state 2 is what the group takes for point mode. The scripts below use 1 after leaving it
  // and 3 for vision mode.
  HeadScript s;
  s.ui_state = 2;
  return s;
}

// The group gets its layout, modules and dolly answer through callbacks that read the members of
// this fixture. A case can therefore change layout_ or dolly_ok_ after the group is built, and the
// next call sees the change.
class PointTest : public ::testing::Test {
 protected:
  // Builds a new rig and group. dolly_ok_, modules_ and gate_calls_ survive a second call within
  // one case, so gate names pile up over several rigs.
  void make(const DaderuvidDeviceModel& model = RIRE_VEDO_V3(), Layout layout = DdvSetup::PAN_TILT_AND_SLIDE,
            std::optional<HeadScript> script = in_point_mode()) {
    rig_ = std::make_unique<Rig>(model);
    layout_ = layout;
    if (script && rig_->session->family() == DeviceFamily::HEAD_MODULE) {
      rig_->head.script([&](HeadScript& s) { s = *script; });
      // The session must hold the scripted state before the group is used, as some refusals are
      // made from the held status without a new request.
      rig_->session->refresh_status();
    }
    point_ = std::make_unique<PointControl>(
        rig_->session, rig_->capabilities(),
        PointControl::Options{.focus_gate = [this](std::string_view command) { gate_calls_.emplace_back(command); },
                              .layout = [this] { return layout_; },
                              .modules = [this] { return modules_; },
                              .dolly_path_ok = [this] { return dolly_ok_; },
                              .time = rig_->clock.timebase()});
    rig_->head.clear();
  }
  // A calibrated group: every step of the slider layout reported done.
  void ready() {
    // The first two flags report the two steps of the slider layout as done. The third is the
    // head's answer to the skipped turntable centre, already set so that calibrated() can succeed
    // without a command hook.
    HeadScript s = in_point_mode();
    s.head_calibrated = s.remote_module_calibrated = s.global_point_calibrated = true;
    make(RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_SLIDE, s);
    // Reported steps are not enough: the aims are refused until calibrated() has succeeded.
    point_->calibrated();
    rig_->head.clear();
  }
  // Encodes a learning command for slot 0, the one slot that teaching uses here. Hooks and
  // expectations compare against these bytes.
  Bytes learn(Arg arg) const { return rig_->commands().point().learn(0, arg).encode(); }
  std::vector<std::string> names(const PointCalibration& c) const {
    std::vector<std::string> out;
    for (const auto& step : c.steps) out.push_back(step.name);
    return out;
  }

  std::unique_ptr<Rig> rig_;
  std::unique_ptr<PointControl> point_;
  Layout layout_;
  std::vector<DeviceRef> modules_;
  bool dolly_ok_ = false;
  std::vector<std::string> gate_calls_;
};

TEST_F(PointTest, LayoutStepLists) {
  // The order in each row is binding, because a step is refused while an earlier one is missing.
  // head_reference comes first in all six layouts.
  const std::vector<std::pair<DdvSetup, std::vector<std::string>>> rows{
      {DdvSetup::PAN_TILT_AND_SLIDE, {"head_reference", "slider_placement"}},
      {DdvSetup::PAN_TILT_AND_DOLLY, {"head_reference", "dolly_path", "slider_placement"}},
      {DdvSetup::PAN_TILT_AND_JIB, {"head_reference", "jib_arm"}},
      {DdvSetup::PAN_TILT_AND_JIB_DARUVUZ, {"head_reference", "jib_arm"}},
      {DdvSetup::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {"head_reference", "dolly_path", "jib_arm"}},
      {DdvSetup::PAN_TILT_DOLLY_AND_SLIDER, {"head_reference", "dolly_path", "camera_position", "slider_placement"}},
  };
  for (const auto& [layout, expected] : rows) {
    make(RIRE_VEDO_V3(), layout);
    const PointCalibration list = point_->open();
    EXPECT_EQ(names(list), expected) << layout.name();
    EXPECT_TRUE(rig_->head.commands().empty()) << "already in point mode: only a status request";
    for (const auto& step : list.steps) {
      if (step.name == "head_reference") {
        EXPECT_TRUE(step.instruction.ends_with(". Align it with move.joystick(pan=…, tilt=…), then confirm"));
      }
    }
  }
  // The list holds the names from all six rigs, so only the first entry is looked at.
  EXPECT_EQ(gate_calls_.front(), "point.open");
}

TEST_F(PointTest, TheSliderReferenceFollowsTheRailKind) {
  const std::string motor_module = "Head on a slider with a separate motor module.";
  const std::string integrated = "Head on a slider. The camera";
  HeadScript reports_v2 = in_point_mode();
  reports_v2.have_remote_module = true;
  reports_v2.remote_type = 129;  // SLIDE_MODULE_V2, taken for SLIDE_MODULE
  make(RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_SLIDE, reports_v2);
  EXPECT_TRUE(point_->open().steps[0].instruction.starts_with(motor_module));
  // A new rig knows nothing of the module seen before. With no sign of a separate motor module,
  // the text falls back to the integrated rail.
  make();
  EXPECT_TRUE(point_->open().steps[0].instruction.starts_with(integrated)) << "nothing seen";

  // A remote-version list: 0, 255, 29 and 30 are no device; 25 is a focus motor.
  VirtualModel m;
  m.remotes = {{0, {}}, {255, {}}, {29, {}}, {30, {}}, {25, {}}};
  // Lets the virtual unit encode the reply, so the list has the form a head would send and is read
  // by the ordinary decoding of the session.
  const Bytes frame = VirtualUnit::create(VirtualFamily::HEAD)->remote_version_reply(m);
  make();
  rig_->head.set_remote_version(frame);
  // Setting the reply changes nothing by itself; the session learns the list only when it asks for
  // it.
  rig_->session->send(rig_->commands().remote_version_get());
  EXPECT_TRUE(point_->open().steps[0].instruction.starts_with(integrated));
  // Replaces the whole list. The same session must follow the newest reply and move from the
  // integrated text to the motor module one.
  m.remotes = {{12, {}}};  // a slide module V3
  rig_->head.set_remote_version(VirtualUnit::create(VirtualFamily::HEAD)->remote_version_reply(m));
  rig_->session->send(rig_->commands().remote_version_get());
  EXPECT_TRUE(point_->open().steps[0].instruction.starts_with(motor_module));
}

TEST_F(PointTest, GuardMessages) {
  struct Row {
    const char* what;
    const DaderuvidDeviceModel& model;
    Layout layout;
    HeadScript script;
    std::string kind, message;
  };
  HeadScript turntable = in_point_mode();
  turntable.turntable_connected = true;
  // Each row breaks one condition for point mode: the kind of device, the head model, the layout,
  // or a turntable on the head.
  const std::vector<Row> rows{
      {"a slider", SLIDE_MODULE_V3(), DdvSetup::PAN_TILT_AND_SLIDE, {}, "NotSupported",
       "SlideModule V3 has no point mode: it is a head's (point.open)"},
      {"another head", ZUDA_REZ(), DdvSetup::PAN_TILT_AND_SLIDE, {}, "NotSupported",
       "point mode is offered on a RireVEDO in this release, not on a ZudaREZ V1; use the daderuvid application "
       "(point.open)"},
      {"no layout", RIRE_VEDO_V3(), std::nullopt, {}, "NotSupported",
       "point mode needs a module that carries the head — a slider, a jib or a dolly — and the layout is none. "
       "Connect with with_modules to form the layout (point.open)"},
      {"a turntable", RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_JIB, turntable, "NotSupported",
       "a turntable is connected to the head; point mode with a turntable is not in this release. Use the daderuvid "
       "application (point.open)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    make(row.model, row.layout, row.script);
    const Thrown t = thrown_by([&] { point_->open(); });
    EXPECT_EQ(t.kind, row.kind);
    std::string expected = row.message;
    // "SlideModule V3" is 14 characters long; they are swapped for the name the rig really has,
    // which is known only at run time.
    if (expected.starts_with("SlideModule V3")) expected = rig_->name() + expected.substr(14);
    if (row.model.display_name() != "ZudaREZ V1" || expected.find("ZudaREZ V1") == std::string::npos) {
      EXPECT_EQ(t.message, expected);
    } else {
      // For this head only the ending is compared, so the part of the message that names the
      // device is left open.
      EXPECT_TRUE(t.message.ends_with("; use the daderuvid application (point.open)"));
    }
    EXPECT_TRUE(rig_->head.commands().empty());
  }
  make(SLIDE_MODULE_V3(), DdvSetup::PAN_TILT_AND_SLIDE, std::nullopt);
  // is_open() is a plain question and answers false on a slider, while close() raises NotSupported
  // there.
  EXPECT_FALSE(point_->is_open());
  EXPECT_EQ(thrown_by([&] { point_->close(); }).kind, "NotSupported");
}

TEST_F(PointTest, ReadinessRefusals) {
  make(RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_SLIDE, HeadScript{});
  // calibrated() needs only an open point mode, while the aims need calibrated() as well. The two
  // messages differ so that the caller is told each missing call.
  Thrown t = thrown_by([&] { point_->calibrated(); });
  EXPECT_EQ(t.reason, "point_not_open");
  EXPECT_EQ(t.message, "the head is not in point mode: call device.point.open() before point.calibrated");
  t = thrown_by([&] { point_->mark_first_aim(); });
  EXPECT_EQ(t.message, "point mode is not ready: call device.point.open() and calibrated() before point.mark_first_aim");

  ready();
  // The group asks for the layout on every use, so losing a module shows at the next aim. The
  // refusal also ends readiness, as is_open() shows below.
  layout_ = std::nullopt;
  t = thrown_by([&] { point_->mark_second_aim(); });
  EXPECT_EQ(t.message, "the layout changed to none since point mode was opened: a module was switched off. Switch it "
                       "on, connect again with with_modules, and open point mode again before point.mark_second_aim");
  EXPECT_FALSE(point_->is_open());

  ready();
  rig_->head.script([](HeadScript& s) { s.ui_state = 3; });  // vision mode is not point mode
  // The group notices the change through the status held by the session, so the refusal needs no
  // command to the head.
  rig_->session->refresh_status();
  t = thrown_by([&] { point_->mark_first_aim(); });
  EXPECT_EQ(t.message, "the head has left point mode: call device.point.open() and calibrated() again before "
                       "point.mark_first_aim");
  EXPECT_EQ(rig_->head.commands().size(), 0U);
}

TEST_F(PointTest, OpeningConfirmingAndClosing) {
  make(RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_JIB, HeadScript{});
  // Each answer is a change in the reported state. open(), calibrated() and close() wait for that
  // change, so without this hook they would run into their time limits.
  rig_->head.on_command([](const Bytes& frame, HeadScript& s) {
    if (frame == testsupport::hex_bytes("03 0E 02 00 13")) s.ui_state = 2;
    if (frame == testsupport::hex_bytes("03 0E 01 00 12")) s.ui_state = 1;
    if (frame == testsupport::hex_bytes("04 94 00 0D 00 A5")) s.global_point_calibrated = true;
  });
  const PointCalibration list = point_->open();
  EXPECT_EQ(rig_->head.commands(), std::vector<Bytes>{testsupport::hex_bytes("03 0E 02 00 13")});
  EXPECT_EQ(list.missing().size(), 2U);
  // Point mode is open, but neither step is reported as done. The error lists both in the order of
  // the layout, each with the call that does it.
  const Thrown t = thrown_by([&] { point_->calibrated(); });
  EXPECT_EQ(t.reason, "not_calibrated");
  EXPECT_EQ(t.message, "point mode is not ready: the calibration is not complete. Missing, in order: Head reference: "
                       "device.point.set_head_reference(); Jib arm: device.point.set_jib_arm(length=…, rod_lines=…)");

  rig_->head.script([](HeadScript& s) { s.head_calibrated = s.remote_module_calibrated = true; });
  // The steps are completed behind the session's back, as if done elsewhere; the refresh brings
  // them in, and clearing leaves only the traffic of calibrated() to check.
  rig_->session->refresh_status();
  rig_->head.clear();
  LogCapture log;
  point_->calibrated();
  // One frame only: the steps are already reported, so all that is left is to have the turntable
  // centre skipped, which the hook confirms.
  EXPECT_EQ(rig_->head.commands(), std::vector<Bytes>{testsupport::hex_bytes("04 94 00 0D 00 A5")});
  EXPECT_TRUE(point_->is_open());
  EXPECT_EQ(point_->text(), "PointControl(open)");
  point_->open();
  EXPECT_TRUE(point_->is_open()) << "reading the list again leaves point mode ready";

  rig_->head.clear();
  point_->close();
  EXPECT_EQ(rig_->head.commands(), std::vector<Bytes>{testsupport::hex_bytes("03 0E 01 00 12")});
  EXPECT_FALSE(point_->is_open());
  EXPECT_EQ(point_->text(), "PointControl(closed)");
}

TEST_F(PointTest, TimeOutsOfOpeningConfirmingAndClosing) {
  // No hook is set, so ui_state never becomes 2 and open() has to give up after 3 s of virtual
  // time.
  make(RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_SLIDE, HeadScript{});
  const double start = rig_->clock.now();
  Thrown t = thrown_by([&] { point_->open(); });
  EXPECT_EQ(t.reason, "no_reply");
  EXPECT_EQ(t.message, "the head did not report point mode after it was asked to enter it (point.open)");
  EXPECT_GE(rig_->clock.now() - start, 3.0);

  HeadScript s = in_point_mode();
  // Both steps are done but global_point_calibrated stays unset, so only the last confirmation is
  // missing. A failed calibrated() must leave the group not ready.
  s.head_calibrated = s.remote_module_calibrated = true;
  make(RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_SLIDE, s);
  t = thrown_by([&] { point_->calibrated(); });
  EXPECT_EQ(t.message, "the head did not confirm the turntable centre skipped; it is skipped as the daderuvid "
                       "application's SKIP does (point.calibrated)");
  EXPECT_FALSE(point_->is_open());

  // The head keeps reporting point mode, so close() fails. The group counts as closed all the
  // same, and no aim can be made on the strength of a mode whose state is in doubt.
  t = thrown_by([&] { point_->close(); });
  EXPECT_EQ(t.message, "the head did not leave point mode after it was asked to (point.close)");
  EXPECT_FALSE(point_->is_open());
  EXPECT_EQ(std::count(gate_calls_.begin(), gate_calls_.end(), "point.close"), 0) << "close passes no gate";
}

// ---------------------------------------------------------------- calibration steps

TEST_F(PointTest, CalibrationStepFramesAndTheirReports) {
  make(RIRE_VEDO_V3(), DdvSetup::PAN_TILT_DOLLY_AND_SLIDER);
  rig_->head.script([](HeadScript& s) { s.head_calibrated = true; });
  // The dolly path has no method of its own here: whether it is done comes from the callback.
  // Without this the camera position would be refused as out of order.
  dolly_ok_ = true;
  rig_->head.on_command([](const Bytes& frame, HeadScript& s) {
    // Echoes the third byte of the frame back in the status. That echo is the report
    // set_camera_position waits for before it returns true.
    if (frame.at(1) == 151) s.zidur_o = frame.at(2);
  });
  for (const auto& [position, wire] :
       {std::pair{CameraPosition::RIGHT, 3}, std::pair{CameraPosition::LEFT, 2}, std::pair{CameraPosition::BACK, 1}}) {
    rig_->head.clear();
    EXPECT_TRUE(point_->set_camera_position(position));
    ASSERT_EQ(rig_->head.commands().size(), 1U);
    EXPECT_EQ(rig_->head.commands()[0].at(2), wire);
  }
  // Integrated rail on the Zidur O: the motor counts as at the left end.
  rig_->head.clear();
  // A missing report gives false here and no exception, although the frame was sent. The caller
  // has to check the result.
  EXPECT_FALSE(point_->set_slider_placement({.on_ground = true})) << "the head never reports it";
  EXPECT_EQ(rig_->head.commands(),
            std::vector<Bytes>{rig_->commands().point().slider_placement(
                LibHeadModuleMk2SlideModulePlacementType::ON_GROUND_MODULE_LEFT_SIDE).encode()});
  // The rail is known to be an integrated one in this layout, so naming a motor side is an error
  // and is not ignored.
  EXPECT_EQ(thrown_by([&] { point_->set_slider_placement({.on_ground = true, .motor_on_left = true}); }).message,
            "this RadizaZEZI has no separate motor module: call without motor_on_left (point.set_slider_placement)");

  make(RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_JIB);
  rig_->head.script([](HeadScript& s) { s.head_calibrated = true; });
  // Both arm values fit 74 + 10 × length: 66 gives 734 and 1 gives 84. Leaving out rod_lines sends
  // 70, and 5 sends 115.
  for (const auto& [arm, arm_mm, rod_mm] : {std::tuple{JibArm{.length = 66}, 734, 70},
                                            std::tuple{JibArm{.length = 1, .rod_lines = 5}, 84, 115}}) {
    rig_->head.clear();
    point_->set_jib_arm(arm);
    const Bytes f = rig_->head.commands().at(0);
    // Each distance takes two bytes, high byte first: 734 is sent as 2 and 222, since 2 × 256 +
    // 222 = 734.
    EXPECT_EQ(f.at(2) * 256 + f.at(3), arm_mm);
    EXPECT_EQ(f.at(4) * 256 + f.at(5), rod_mm);
  }
  // 66 is accepted above and 67 is refused, which fixes the upper end of the range.
  EXPECT_EQ(thrown_by([&] { point_->set_jib_arm({.length = 67}); }).message,
            "length must be from 1 to 66, got 67 (point.set_jib_arm)");
  EXPECT_EQ(thrown_by([&] { point_->set_jib_arm({.length = 3, .rod_lines = 0}); }).message,
            "rod_lines must be from 1 to 5 or \"-\", got 0 (point.set_jib_arm)");
}

TEST_F(PointTest, TheStepGuard) {
  make(RIRE_VEDO_V3(), DdvSetup::PAN_TILT_DOLLY_AND_SLIDER);
  rig_->head.script([](HeadScript& s) { s.head_calibrated = true; });
  // dolly_ok_ is still false, so the dolly path is the first step missing. It has no call in this
  // group, and the message therefore points to the application.
  Thrown t = thrown_by([&] { point_->set_camera_position(CameraPosition::BACK); });
  EXPECT_EQ(t.reason, "out_of_sequence");
  EXPECT_EQ(t.message, "Dolly path comes first: the daderuvid application");

  make(RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_SLIDE);
  // A step that the layout lacks is reported as not supported, before any look at the order: the
  // head reference is missing here too.
  t = thrown_by([&] { point_->set_camera_position(CameraPosition::BACK); });
  EXPECT_EQ(t.kind, "NotSupported");
  EXPECT_EQ(t.message, "the pan_tilt_and_slide layout has no camera position step (point.set_camera_position)");
  EXPECT_EQ(thrown_by([&] { point_->set_slider_placement({.on_ground = false}); }).message,
            "Head reference comes first: device.point.set_head_reference()");

  // Repeating a reported step is true at once and leaves point mode not ready.
  ready();
  EXPECT_TRUE(point_->set_head_reference());
  EXPECT_EQ(rig_->clock.sleep_count(), 0U);
  // Changing any step takes readiness away, even when the head confirms it at once. calibrated()
  // has to be called again before the next aim.
  EXPECT_FALSE(point_->is_open());
  rig_->head.clear();
  // Off the ground the motor side changes what is sent, and this layout does not tell which slider
  // is fitted. The group asks the caller instead of assuming a side.
  EXPECT_EQ(thrown_by([&] { point_->set_slider_placement({.on_ground = false}); }).message,
            "say which end of the rail the motor module is at: motor_on_left=True or False. The SDK cannot tell which "
            "slider this layout carries; a RadizaZEZI, whose motor is part of the rail, takes motor_on_left=True, the "
            "value the daderuvid application sends for it (point.set_slider_placement)");

  make(RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_SLIDE, HeadScript{});
  EXPECT_EQ(thrown_by([&] { point_->set_head_reference(); }).reason, "point_not_open");
  // The refusal rests on the status already held, so a call made too early causes no traffic.
  EXPECT_EQ(rig_->head.status_requests(), 0U);
}

// ---------------------------------------------------------------- teaching a point

TEST_F(PointTest, TeachingAPointByTwoAims) {
  ready();
  // The group keeps track of the first aim itself and refuses without asking the head to learn
  // anything.
  EXPECT_EQ(thrown_by([&] { point_->mark_second_aim(); }).message,
            "no first aim has been made: call mark_first_aim() first");
  EXPECT_TRUE(rig_->head.commands().empty());

  // Answers each learning command with the state the group waits for: 14 once learning has
  // started, 7 once the first aim is taken, 4 while the head turns to the point.
  rig_->head.on_command([this](const Bytes& frame, HeadScript& s) {
    if (frame == learn(Arg::LEARN_WITHOUT_FOCUS_START_LEARNING)) s.state = 14;
    if (frame == learn(Arg::LEARN_WITHOUT_FOCUS_FIRST_POSE)) s.state = 7;
    if (frame == learn(Arg::LEARN_WITHOUT_FOCUS_SECOND_POSE)) s.state = 4;
  });
  point_->mark_first_aim();
  EXPECT_EQ(rig_->head.commands(), (std::vector<Bytes>{learn(Arg::LEARN_WITHOUT_FOCUS_START_LEARNING),
                                                       learn(Arg::LEARN_WITHOUT_FOCUS_FIRST_POSE)}));
  // In state 7 the head does not yet accept a second aim, as the two aims lie too close together.
  // The first aim stays valid, so the call can be repeated below after the state becomes 8.
  const Thrown t = thrown_by([&] { point_->mark_second_aim(); });
  EXPECT_EQ(t.reason, "baseline_too_short");

  rig_->head.script([](HeadScript& s) { s.state = 8; });
  double sent = 0.0;
  rig_->clock.on_sleep([&](double now) {
    // The first pause sets the start and 0.0 means not set yet. Two seconds later the state
    // changes to 3, which ends the wait with success, well before the 20 s at which a warning
    // would be logged.
    if (sent == 0.0) sent = now;
    if (now - sent >= 2.0) rig_->head.script([](HeadScript& s) { s.state = 3; });
  });
  LogCapture log;
  EXPECT_TRUE(point_->mark_second_aim());
  for (const auto& [level, text] : log.entries()) EXPECT_NE(level, DaderuvidLogLevel::WARNING) << text;
}

TEST_F(PointTest, TheSecondAimsVerdict) {
  struct Row {
    const char* what;
    std::int64_t after;  // the head state right after the second aim
    std::int64_t slots;
    bool result;
    double lower, upper;  // seconds the call takes
  };
  // The three time limits: 1.5 s when the head is idle and slot 0 is empty, 5 s when the outcome
  // is still open, and 20 s for a turn under way. A point in slot 0 makes an idle head ambiguous,
  // so it gets the longer wait.
  const std::vector<Row> rows{
      {"idle with slot 0 empty fails at 1.5 s", 0, 0, false, 1.5, 1.65},
      {"idle with a point in slot 0 waits out the 5 s", 0, 1, false, 5.0, 5.2},
      {"still waiting for the aim", 8, 0, false, 5.0, 5.2},
      {"turning for good", 4, 1, true, 20.0, 20.4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ready();
    rig_->head.script([](HeadScript& s) { s.state = 8; });
    rig_->session->refresh_status();
    rig_->head.on_command([this, row](const Bytes& frame, HeadScript& s) {
      if (frame == learn(Arg::LEARN_WITHOUT_FOCUS_START_LEARNING)) s.state = 14;
      // Goes straight to 8, so the second aim is not refused for aims that lie too close together.
      if (frame == learn(Arg::LEARN_WITHOUT_FOCUS_FIRST_POSE)) s.state = 8;
      if (frame == learn(Arg::LEARN_WITHOUT_FOCUS_SECOND_POSE)) {
        s.state = row.after;
        s.target_slots = row.slots;
      }
    });
    point_->mark_first_aim();
    LogCapture log;
    const double start = rig_->clock.now();
    EXPECT_EQ(point_->mark_second_aim(), row.result);
    // The upper bound leaves room for the last pause, since the limit is noticed only at the next
    // status read.
    EXPECT_GE(rig_->clock.now() - start, row.lower);
    EXPECT_LE(rig_->clock.now() - start, row.upper);
    std::vector<std::string> warnings;
    for (const auto& [level, text] : log.entries()) {
      if (level == DaderuvidLogLevel::WARNING) warnings.push_back(text);
    }
    if (row.result) {
      // A turn that outlasts the 20 s still counts as success, as the point was learned; the
      // warning is there because stopping now would break the turn off.
      ASSERT_EQ(warnings.size(), 1U);
      EXPECT_EQ(warnings[0], "RireVEDO V3: still turning to the point 20 s after the second aim; it is followed, and a "
                             "move.stop() now would cut the turn short");
    } else {
      EXPECT_TRUE(warnings.empty());
      // A failed verdict uses up the first aim. Teaching has to start again with mark_first_aim().
      EXPECT_EQ(thrown_by([&] { point_->mark_second_aim(); }).reason, "out_of_sequence");
    }
  }
}

TEST_F(PointTest, FirstAimLetsGoOfWhatTheHeadHolds) {
  ready();
  // The head is in state 3 with slot 0 taken. Both have to be cleared before a new point can be
  // learned into that slot.
  rig_->head.script([](HeadScript& s) {
    s.state = 3;
    s.target_slots = 1;
  });
  // Each command changes just the one field that its step waits for, so a step sent out of order
  // would not get its answer.
  rig_->head.on_command([this](const Bytes& frame, HeadScript& s) {
    if (frame == rig_->commands().point().disengage().encode()) s.state = 0;
    if (frame == rig_->commands().point().delete_(0).encode()) s.target_slots = 0;
    if (frame == learn(Arg::LEARN_WITHOUT_FOCUS_START_LEARNING)) s.state = 14;
    if (frame == learn(Arg::LEARN_WITHOUT_FOCUS_FIRST_POSE)) s.state = 7;
  });
  point_->mark_first_aim();
  // The order is fixed: let go of the point, empty the slot, start learning, take the aim.
  EXPECT_EQ(rig_->head.commands(),
            (std::vector<Bytes>{rig_->commands().point().disengage().encode(),
                                rig_->commands().point().delete_(0).encode(),
                                learn(Arg::LEARN_WITHOUT_FOCUS_START_LEARNING),
                                learn(Arg::LEARN_WITHOUT_FOCUS_FIRST_POSE)}));
  // A second first aim aborts the point being taught, whatever the head reports.
  rig_->head.clear();
  // State 3 alone would call for a disengage, as above. But the first aim is still pending in the
  // group, so release() has to abort the learning first.
  rig_->head.script([](HeadScript& s) { s.state = 3; });
  point_->release();
  EXPECT_EQ(rig_->head.commands().at(0), learn(Arg::ABORT));
}

TEST_F(PointTest, ReleaseOnAnIdleHeadSendsNothing) {
  // release() works without a layout and passes no focus gate, so it stays available when the rest
  // of point mode is refused. One status request shows that there is nothing to let go of.
  make(RIRE_VEDO_V3(), std::nullopt, HeadScript{});
  point_->release();
  EXPECT_TRUE(rig_->head.commands().empty());
  EXPECT_EQ(rig_->head.status_requests(), 1U);
  EXPECT_EQ(rig_->clock.sleep_count(), 0U);
  EXPECT_TRUE(gate_calls_.empty());
}

TEST_F(PointTest, FirstAimTimeOuts) {
  ready();
  // Nothing answers the start command, so no first aim is recorded and the second aim below is
  // refused as if none had been tried.
  Thrown t = thrown_by([&] { point_->mark_first_aim(); });
  EXPECT_EQ(t.reason, "no_reply");
  EXPECT_EQ(t.message, "the head did not begin a new point (point.mark_first_aim)");
  EXPECT_EQ(thrown_by([&] { point_->mark_second_aim(); }).message,
            "no first aim has been made: call mark_first_aim() first");

  // Learning now starts, but the aim itself gets no answer. The head may be left halfway through,
  // and so the group has to remember the attempt for release().
  rig_->head.on_command([this](const Bytes& frame, HeadScript& s) {
    if (frame == learn(Arg::LEARN_WITHOUT_FOCUS_START_LEARNING)) s.state = 14;
  });
  t = thrown_by([&] { point_->mark_first_aim(); });
  EXPECT_EQ(t.message, "the head did not take the first aim (point.mark_first_aim)");
  rig_->head.clear();
  point_->release();
  EXPECT_EQ(rig_->head.commands().at(0), learn(Arg::ABORT)) << "the unconfirmed first aim is abandoned";
}

}  // namespace
}  // namespace daderuvid::testing
