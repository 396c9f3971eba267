// The joystick gives way where the window moves a unit itself: CHECK RINGS stops
// a pad that is driving the tilt head before it sends the head to the next ring,
// and a precise move holds the pads until its end, which the real job's record
// reports (its numeric landing error is no failure). The window is driven
// through its widgets on scripted links; the job runs on the scripted unit.
// Before Qt: their members are named like Qt's macros.
#include "tests/support/app/scripted_link_factory.h"
#include "tests/support/app/scripted_unit_device.h"

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>

#include "app/core/json_file.h"
#include "app/core/palette.h"
#include "app/ui/control/joy_pad.h"
#include "app/ui/gear/unit_tile.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/support/app/by_text.h"

namespace pivotta {
namespace {

using testing::LinkCall;
using testing::LinkScript;
using testing::ScriptedLink;

const std::string H = "02:5A:11:00:00:A1";  // pan head
const std::string T = "02:5A:11:00:00:B2";  // tilt head

ScanRow row(const std::string& mac, const std::string& role) {
  ScanRow r;
  r.mac = mac;
  r.name = "ZudaREZ V2";
  r.role = role;
  r.id = mac.substr(mac.size() - 5);
  r.group = 0;
  return r;
}

const Json HEAD_INFO = Json{{"axes", {{"pan", "HEAD"}}}, {"sdk_axes", {"PAN"}}, {"firmware", "sim"}, {"layout", "?"},
                            {"modules", Json::array()},  {"rig", false},        {"rig_tilt", false}};

class JogGuardTest : public testing::ShellTest {
 protected:
  // The window on files written first (settings, and a tilt head taught level at
  // 0 and lowest at 40, so its camera looks down as its angle grows), with the
  // units of `macs` scanned, ticked and connected through CONNECT.
  std::unique_ptr<MainWindow> open(const std::vector<std::string>& macs) {
    write(paths.prefs_file, Json{{"link_rig", false}, {"rings", 2}, {"tilt_step", 10.0}, {"slide_step", 0.0}});
    write(paths.units_file,
          Json{{T, {{"tilt_ref", {{"level", 0.0}, {"lowest", 40.0}, {"when", "2026-12-17T09:00:00"}}}}}});
    Services s = services();
    s.make_link = scripted_links(clock, workers, links, [](LinkScript& sc) { sc.unwrap["pan"] = UnwrapRecord{0.0, 0.0}; });
    auto w = std::make_unique<MainWindow>(std::move(s));
    // The scan finds them, as the scanner reports; the user ticks each tile.
    ScanRows found;
    for (const std::string& mac : macs) found.push_back(row(mac, mac == T ? "tilt" : "pan"));
    MainWindowProbe::bridge(*w).scan_done(found, "");
    QCoreApplication::processEvents();
    for (UnitTile* tile : w->findChildren<UnitTile*>()) {
      if (!tile->is_checked()) QTest::mouseClick(tile, Qt::LeftButton);
    }
    button(*w, "CONNECT")->click();
    for (const std::string& mac : macs) {
      links.at(mac)->emit_linked(HEAD_INFO);
      QCoreApplication::processEvents();
    }
    w->show();
    return w;
  }
  ~JogGuardTest() override {
    for (const auto& [mac, link] : links) link->end_thread();
    workers->join_within(*std::make_shared<testing::VirtualClock>(), 1e9, 0.1);
  }
  static void write(const std::filesystem::path& file, const Json& data) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << json_file_text(data);
  }
  static QPushButton* button(MainWindow& w, const QString& text) {
    QPushButton* b = testing::by_text(w, text);
    if (b == nullptr) ADD_FAILURE() << "no button " << text.toStdString();
    return b;
  }
  // The CONTROL tab's TURN/TILT pad, its first (the rig panel has pads of its own).
  static JoyPad* control_pad(MainWindow& w) {
    for (JoyPad* pad : w.findChildren<JoyPad*>()) {
      if (pad->window() == &w) return pad;
    }
    ADD_FAILURE() << "no TURN/TILT pad";
    return nullptr;
  }
  static void press(JoyPad* pad, QPoint off) {
    QTest::mousePress(pad, Qt::LeftButton, Qt::NoModifier, pad->rect().center() + off);
  }
  void tick() { scheduler->advance(0.1); }
  std::size_t jogs(const std::string& mac) { return links.at(mac)->count("set_jog"); }
  std::size_t releases() {
    std::size_t n = 0;
    for (const auto& [mac, link] : links) n += link->count("release");
    return n;
  }

  std::map<std::string, std::shared_ptr<ScriptedLink>> links;
};

TEST_F(JogGuardTest, CheckRingsStopsAPadDrivingTheTiltHeadBeforeItSendsTheHead) {
  const auto w = open({H, T});
  ASSERT_NE(w->turntable_panel(), nullptr);
  ASSERT_EQ(MainWindowProbe::tables(*w).axis_map.at("TILT"), (AxisPlace{T, "pan"}));
  JoyPad* pad = control_pad(*w);
  ASSERT_TRUE(pad->isEnabled());
  press(pad, QPoint(0, -40));
  tick();
  ASSERT_GT(jogs(T), 0U) << "the pad drives the tilt head";
  const std::size_t sent = jogs(T);

  button(*w, "CHECK RINGS: GO TO RING 2")->click();
  EXPECT_EQ(links.at(T)->job_names(), (std::vector<std::string>{"ring check"}));
  EXPECT_GE(releases(), 2U) << "every link let go of the joystick";
  // The pad still under the mouse drives nothing until it is let go.
  tick();
  tick();
  EXPECT_EQ(jogs(T), sent);
  QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, pad->rect().center() + QPoint(0, -40));
  press(pad, QPoint(0, -40));
  tick();
  EXPECT_GT(jogs(T), sent) << "pressed again, it drives";
  QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, pad->rect().center() + QPoint(0, -40));
}

TEST_F(JogGuardTest, APreciseMoveEndsWithTheRealJobsRecordAndGivesThePadsBack) {
  const auto w = open({H});
  links.at(H)->emit_status(Json{{"pos", {{"pan", 10.0}}}, {"upos", {{"pan", 10.0}}}});
  QCoreApplication::processEvents();
  QPushButton* go = button(*w, "GO");
  ASSERT_TRUE(go->isEnabled());
  go->parentWidget()->findChild<QDoubleSpinBox*>()->setValue(5.0);
  go->click();
  ASSERT_EQ(links.at(H)->job_names(), (std::vector<std::string>{"move by"}));
  JoyPad* pad = control_pad(*w);
  EXPECT_FALSE(go->isEnabled());
  EXPECT_FALSE(pad->isEnabled()) << "no joystick while the move runs";

  // The record the real job gives on the unit: its landing error is a number.
  auto dev = std::make_shared<testing::ScriptedUnitDevice>(clock);
  dev->simulate("pan", {.start = 10.0});
  ASSERT_TRUE(links.at(H)->run(0, *dev));
  const Json result = links.at(H)->jobs().at(0).future.get();
  ASSERT_TRUE(result["error"].is_number()) << result.dump();
  const std::size_t before = lines(*w).size();
  links.at(H)->emit_job_done("move by", result);
  QCoreApplication::processEvents();
  const std::vector<std::string> said = lines(*w);
  ASSERT_EQ(said.size(), before + 1);
  EXPECT_NE(said.back().find("MOVE BY PAN: asked +5.00°, moved +5.0"), std::string::npos) << said.back();
  EXPECT_EQ(colour_of_line(*w, static_cast<int>(before)), QColor(QString::fromLatin1(C_TEAL)).name().toStdString());
  EXPECT_TRUE(go->isEnabled());

  // The pads are back: a press drives the head at the next tick.
  ASSERT_TRUE(pad->isEnabled());
  press(pad, QPoint(40, 0));
  tick();
  EXPECT_GT(jogs(H), 0U);
  QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, pad->rect().center() + QPoint(40, 0));
}

}  // namespace
}  // namespace pivotta
