// The PANORAMA tab offscreen on a panel bench (a real gear and small fakes): stored settings, clamps and
// stale choices, how many re-plans which change makes, the engine rows and the
// bracket fields, the splitter's first sizes, the button states, the settings
// kept, the run's ending, a film-strip frame opened, and the coverage map's
// geometry, shading and outlines.
#include "app/ui/panorama/pano_panel.h"

#include <atomic>
#include <exception>
#include <functional>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTest>

#include "app/card/card_engine.h"
#include "app/core/bridge.h"
#include "app/core/engine_factory.h"
#include "app/core/palette.h"
#include "app/core/prefs.h"
#include "app/panorama/rows.h"
#include "app/panorama/shot_order.h"
#include "app/ui/widgets/film_strip.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/panorama/pano_map.h"
#include "app/ui/widgets/preview_label.h"
#include "app/ui/widgets/style.h"
#include "daderuvid/concurrency.h"
#include "tests/app/ui/grab_util.h"
#include "tests/support/app/gui_turns.h"
#include "tests/app/ui/panel_parts.h"
#include "tests/app/ui/modal_util.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/panel_bench.h"
#include "tests/support/app/reply_loop.h"
#include "tests/support/app/scripted_link.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {

// The tab's parts by object name (those carrying a look's name inside their
// own group), what it shows, and its run's reports through the owner's hub.
struct PanoPanelParts : testing::PanelParts<PanoPanel> {
  BridgeSink& hub;  // the owner's: the panel hears its run's reports there
  int replans() const { return p.replans(); }
  NoScrollDoubleSpinBox* focal() const { return part<NoScrollDoubleSpinBox>("focal"); }
  NoScrollComboBox* lens() const { return part<NoScrollComboBox>("lens"); }
  NoScrollComboBox* sensor() const { return part<NoScrollComboBox>("sensor"); }
  NoScrollDoubleSpinBox* sw() const { return part<NoScrollDoubleSpinBox>("sensor_width"); }
  NoScrollDoubleSpinBox* sh() const { return part<NoScrollDoubleSpinBox>("sensor_height"); }
  QFrame* row_sw() const { return qobject_cast<QFrame*>(testing::row_of(sw())); }
  NoScrollComboBox* mount() const { return part<NoScrollComboBox>("mount"); }
  NoScrollSpinBox* overlap() const { return part<NoScrollSpinBox>("overlap"); }
  NoScrollComboBox* rows() const { return part<NoScrollComboBox>("rows"); }
  QCheckBox* zenith() const { return part<QCheckBox>("zenith"); }
  QCheckBox* nadir() const { return part<QCheckBox>("nadir"); }
  QCheckBox* right() const { return part<QCheckBox>("pan_right"); }
  QCheckBox* precise() const { return part<QCheckBox>("precise"); }
  NoScrollComboBox* bracket() const { return part<NoScrollComboBox>("bracketing"); }
  NoScrollComboBox* frames() const { return part<NoScrollComboBox>("frames"); }
  NoScrollDoubleSpinBox* ev() const { return part<NoScrollDoubleSpinBox>("ev"); }
  NoScrollComboBox* order() const { return part<NoScrollComboBox>("order"); }
  NoScrollComboBox* engine() const { return part<NoScrollComboBox>("camera"); }
  NoScrollDoubleSpinBox* settle() const { return part<NoScrollDoubleSpinBox>("settle"); }
  QLineEdit* session() const { return part<QLineEdit>("session"); }
  QLineEdit* out() const { return part<QLineEdit>("out"); }
  NoScrollDoubleSpinBox* card_wait() const { return part<NoScrollDoubleSpinBox>("card_wait"); }
  bool shown(QWidget* w) const { return w->isVisibleTo(&p); }
  std::vector<bool> engine_rows() const {
    using testing::row_of;
    return {shown(row_of(part<QWidget>("watch"))), shown(row_of(part<QWidget>("photo_wait"))),
            shown(row_of(card_wait()))};
  }
  QLabel* limits() const { return part<QLabel>("limits"); }
  QLabel* state() const { return readout("stripteal"); }
  QLabel* eta() const { return readout("big", 1); }
  QLabel* bracket_hint() const { return testing::direct_parts<QLabel>(*part<QGroupBox>("hdr"), "hint").value(0); }
  QString plan_line() const { return readout("hint")->text(); }
  QPushButton* start() const { return testing::direct_parts<QPushButton>(*run_group(), "primary").value(0); }
  QPushButton* resume() const { return part<QPushButton>("resume"); }
  QPushButton* limits_button() const {
    return testing::direct_parts<QPushButton>(*part<QGroupBox>("tilt_limits"), "primary").value(0);
  }
  QSplitter* split() const { return run_group()->findChild<QSplitter*>(); }
  PanoMap* map() const { return p.findChild<PanoMap*>(); }
  PreviewLabel* preview() const { return p.findChild<PreviewLabel*>(); }
  FilmStrip* strip() const { return p.findChild<FilmStrip*>(); }
  const std::vector<Shot>& shots() const { return p.shots(); }
  std::optional<double> centre() const { return p.centre(); }
  void show_event() {
    QShowEvent ev;
    QCoreApplication::sendEvent(&p, &ev);
  }
  void done(const std::string& why) { hub.pano_done(why); }
  void photo(const std::string& path) { hub.pano_photo(path, nullptr); }
  // A double-click on a film-strip frame.
  void open_frame(const QString& path, const QPixmap& pm) { emit strip()->opened(path, pm); }
  void follow() { p.follow_tilt(); }
  void on_start() { p.on_start(); }
  void on_resume() { p.on_resume(); }
};

namespace testing {
namespace {


class PanoPanelTest : public ::testing::Test {
 protected:
  PanoPanelTest() {
    owner.display = [](const std::string& mac) { return "ZudaREZ " + mac; };
    owner.tilt.ref_text = "Level 0.0, lowest -70.0.";
  }
  std::unique_ptr<PanoPanel> make() {
    auto panel = std::make_unique<PanoPanel>(owner.pano_deps());
    panel->set_jog_release(&owner.jog);
    panel->set_landing_check(&owner.landing);
    return panel;
  }
  void select(NoScrollComboBox* box, const QVariant& data) { box->setCurrentIndex(box->findData(data)); }
  // A pan and a tilt head with taught limits.
  void with_rig() {
    owner.set_axis("PAN", {"AA", "pan"});
    owner.set_axis("TILT", {"BB", "tilt"});
    owner.tilt.ref = {{"level", 0.0}, {"lowest", 70.0}, {"highest", -85.0}};
    owner.tilt.band = PitchBand{-68.75, 83.75};
  }
  PanelBench owner;
};

TEST_F(PanoPanelTest, Defaults) {
  auto panel = make();
  PanoPanelParts probe{*panel, *owner.bridge_};
  EXPECT_EQ(probe.replans(), 1);  // construction makes exactly one plan
  EXPECT_EQ(probe.focal()->text(), "24.0");
  EXPECT_EQ(probe.lens()->currentText(), "Rectilinear (ordinary lens)");
  EXPECT_EQ(probe.sensor()->currentText(), "Full frame 36 x 24");
  EXPECT_EQ(probe.sw()->value(), 36.0);
  EXPECT_EQ(probe.sh()->value(), 24.0);
  EXPECT_FALSE(probe.row_sw()->isEnabled());
  EXPECT_EQ(probe.mount()->currentText(), "Portrait (roll +90)");
  EXPECT_EQ(probe.overlap()->value(), 30);
  EXPECT_EQ(probe.rows()->currentText(), "Auto -- as far as the tilt limits allow");
  EXPECT_EQ(probe.rows()->count(), 6);
  EXPECT_EQ(probe.rows()->itemText(1), "1 row -- centred on the camera's tilt now");
  EXPECT_EQ(probe.rows()->itemText(5), "5 rows -- centred on the camera's tilt now");
  EXPECT_TRUE(probe.zenith()->isChecked());
  EXPECT_FALSE(probe.nadir()->isChecked());
  EXPECT_EQ(probe.nadir()->text(), "Nadir shot (needs the tilt limits to allow -65° or lower)");
  EXPECT_TRUE(probe.right()->isChecked());
  EXPECT_FALSE(probe.precise()->isChecked());
  EXPECT_EQ(probe.bracket()->currentText(), "Single frame");
  EXPECT_FALSE(probe.frames()->isEnabled());
  EXPECT_FALSE(probe.ev()->isEnabled());
  EXPECT_FALSE(probe.order()->isEnabled());
  EXPECT_EQ(probe.frames()->currentText(), "3 frames");
  EXPECT_EQ(probe.ev()->text(), "2.0");
  EXPECT_EQ(probe.order()->currentText(), "0, -, +  (camera default)");
  EXPECT_EQ(probe.engine()->currentText(), "digiCamControl  (USB: Nikon, Canon...)");
  EXPECT_EQ(probe.engine_rows(), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(probe.settle()->text(), "1.0");
  EXPECT_EQ(probe.session()->text(), "pano");
  EXPECT_TRUE(probe.out()->text().isEmpty());
  EXPECT_EQ(probe.limits()->text(),
            "No tilt head connected: one row at the camera's start tilt, no tilt limits needed.");
  EXPECT_EQ(probe.limits()->textFormat(), Qt::PlainText);
  EXPECT_EQ(probe.state()->textFormat(), Qt::PlainText);
  EXPECT_EQ(probe.bracket_hint()->textFormat(), Qt::PlainText);
  EXPECT_FALSE(panel->running());
  panel->cancel();  // no run: nothing happens
  EXPECT_FALSE(probe.start()->isEnabled());  // no yaw axis
  EXPECT_FALSE(probe.limits_button()->isEnabled());
  EXPECT_EQ(probe.map()->outlines().size(), probe.shots().size());
}

TEST_F(PanoPanelTest, ClampsAndUnknownStoredChoices) {
  owner.prefs_.set("pano_focal", 900.0);
  owner.prefs_.set("pano_overlap", 5);
  owner.prefs_.set("pano_rows", 7);
  owner.prefs_.set("pano_frames", 4);
  owner.prefs_.set("pano_engine", "telepathy");
  owner.prefs_.set("pano_lens", "pinhole");
  owner.prefs_.set("pano_sensor", "apsc_c");
  owner.prefs_.set("pano_sw", 30.0);
  owner.prefs_.set("out_folder", "/photos/turntable");
  {
    auto panel = make();
    PanoPanelParts probe{*panel, *owner.bridge_};
    EXPECT_EQ(probe.focal()->value(), 600.0);
    EXPECT_EQ(probe.overlap()->value(), 10);
    EXPECT_EQ(probe.rows()->currentIndex(), 0);
    EXPECT_EQ(probe.frames()->currentText(), "3 frames");
    EXPECT_EQ(probe.engine()->currentData().toString(), "dcc");
    EXPECT_EQ(probe.lens()->currentData().toString(), "rect");
    EXPECT_EQ(probe.sw()->value(), 22.3);
    EXPECT_EQ(probe.out()->text(), "/photos/turntable");
  }
  owner.prefs_.set("pano_sensor", "custom");
  auto panel = make();
  PanoPanelParts probe{*panel, *owner.bridge_};
  EXPECT_EQ(probe.sw()->value(), 30.0);
  EXPECT_TRUE(probe.row_sw()->isEnabled());
}

TEST_F(PanoPanelTest, WhichChangesReplan) {
  auto panel = make();
  PanoPanelParts probe{*panel, *owner.bridge_};
  int before = probe.replans();
  probe.focal()->setValue(35.0);
  probe.overlap()->setValue(40);
  probe.zenith()->setChecked(false);
  select(probe.mount(), "landscape");
  EXPECT_EQ(probe.replans(), before + 4);
  before = probe.replans();
  probe.right()->setChecked(false);
  probe.session()->setText("x");
  probe.out()->setText("/o");
  EXPECT_EQ(probe.replans(), before);
  select(probe.sensor(), "apsc_c");  // one re-plan, the sizes set quietly
  EXPECT_EQ(probe.replans(), before + 1);
  EXPECT_EQ(probe.sw()->value(), 22.3);
  EXPECT_EQ(probe.sh()->value(), 14.9);
  EXPECT_FALSE(probe.row_sw()->isEnabled());
  select(probe.sensor(), "custom");
  EXPECT_EQ(probe.sw()->value(), 22.3);
  EXPECT_TRUE(probe.row_sw()->isEnabled());
}

TEST_F(PanoPanelTest, EngineRowsAndBracketFields) {
  owner.prefs_.set("card_wait", 4.5);
  auto panel = make();
  PanoPanelParts probe{*panel, *owner.bridge_};
  select(probe.engine(), "watch");
  EXPECT_EQ(probe.engine_rows(), (std::vector<bool>{true, true, false}));
  probe.card_wait()->setValue(1.0);  // stored at once
  owner.prefs_.set("card_wait", 7.0);  // changed by another tab
  select(probe.engine(), "card");
  EXPECT_EQ(probe.engine_rows(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(probe.card_wait()->value(), 7.0);  // reloaded as the row shows
  select(probe.bracket(), "shutter");
  EXPECT_TRUE(probe.frames()->isEnabled() && probe.ev()->isEnabled() && probe.order()->isEnabled());
  EXPECT_TRUE(probe.bracket_hint()->text().startsWith("Stepping the shutter needs digiCamControl."));
  select(probe.engine(), "none");
  EXPECT_EQ(probe.engine_rows(), (std::vector<bool>{false, false, false}));
}

TEST_F(PanoPanelTest, SplitterFirstSizes) {
  auto panel = make();
  PanoPanelParts probe{*panel, *owner.bridge_};
  probe.split()->resize(400, 1000);
  probe.show_event();
  const QList<int> sizes = probe.split()->sizes();
  ASSERT_GE(sizes.size(), 2);
  // 720 / 280 asked; the splitter takes its handle out of both.
  EXPECT_NEAR(static_cast<double>(sizes[0]) / (sizes[0] + sizes[1]), 0.72, 0.005);
  probe.split()->setSizes({300, 600});
  const QList<int> moved = probe.split()->sizes();
  probe.show_event();  // later shows keep the user's sizes
  EXPECT_EQ(probe.split()->sizes(), moved);
}

TEST_F(PanoPanelTest, ButtonStates) {
  with_rig();
  auto panel = make();
  PanoPanelParts probe{*panel, *owner.bridge_};
  EXPECT_TRUE(probe.start()->isEnabled()) << probe.plan_line().toStdString();
  EXPECT_TRUE(probe.resume()->isEnabled());
  EXPECT_TRUE(probe.limits_button()->isEnabled());
  owner.is_busy = true;
  panel->update_buttons();
  EXPECT_FALSE(probe.start()->isEnabled());
  EXPECT_FALSE(probe.resume()->isEnabled());
  EXPECT_TRUE(probe.limits_button()->isEnabled());
  owner.is_busy = false;
  owner.tilt.ref.erase("highest");  // the zenith needs the highest tilt: blocked
  panel->refresh_for_axes();
  EXPECT_FALSE(probe.start()->isEnabled());
  EXPECT_TRUE(probe.resume()->isEnabled());
  EXPECT_TRUE(probe.plan_line().contains("Set the highest tilt too"));
  owner.drop_axis("PAN");
  owner.set_axis("TURN", {"CC", "turn"});  // a turntable serves as the yaw axis
  owner.tilt.ref["highest"] = -85.0;
  panel->refresh_for_axes();
  EXPECT_TRUE(probe.start()->isEnabled());
}

// One row low, no zenith and no highest tilt taught (the upper limit is then the
// pole): the plan line does not ask for the highest tilt, and START goes on to
// its tilt range question.
TEST_F(PanoPanelTest, ALowRowStartsWithoutTheHighestTilt) {
  with_rig();
  owner.tilt.ref.erase("highest");
  owner.tilt.band = PitchBand{-68.75, 90.0};
  owner.tilt.raw = 38.0;  // camera -38
  owner.answer = false;
  TempDir tmp;
  auto panel = make();
  PanoPanelParts probe{*panel, *owner.bridge_};
  probe.out()->setText(QString::fromStdString(tmp.path().string()));
  select(probe.rows(), QVariant::fromValue<qlonglong>(1));
  probe.zenith()->setChecked(false);
  ASSERT_EQ(probe.shots().front().pitch, -38.0);
  EXPECT_FALSE(probe.plan_line().contains("highest tilt")) << probe.plan_line().toStdString();
  EXPECT_TRUE(probe.start()->isEnabled());
  QTest::mouseClick(probe.start(), Qt::LeftButton);
  for (const auto& [line, colour] : owner.lines) EXPECT_EQ(line.find("highest tilt"), std::string::npos) << line;
  ASSERT_EQ(owner.asked.size(), 1u);
  EXPECT_TRUE(owner.asked[0].starts_with("The camera will tilt from -38° to -38°")) << owner.asked[0];
  // Zenith ticked again: the camera would tilt straight up, so the highest tilt is needed.
  probe.zenith()->setChecked(true);
  EXPECT_TRUE(probe.plan_line().contains("Set the highest tilt too"));
  EXPECT_FALSE(probe.start()->isEnabled());
}

// Without the highest tilt taught, a plan that goes up is blocked; the plan
// line offers the other way out that would clear the block for these rows.
TEST_F(PanoPanelTest, TheHighestTiltBlockerOffersWhatWouldClearIt) {
  with_rig();
  owner.tilt.ref.erase("highest");
  owner.tilt.band = PitchBand{-68.75, 90.0};
  owner.tilt.raw = 0.0;  // camera level
  auto panel = make();
  PanoPanelParts probe{*panel, *owner.bridge_};
  const std::string teach =
      "Set the highest tilt too: tilt the camera UP by hand to the highest safe angle and SET HIGHEST. It confirms "
      "which way is up before the camera tilts towards the zenith (or ";
  struct Case {
    const char* name;
    qlonglong rows;  // 0: Auto
    bool zenith;
    const char* other;  // none: not blocked
  };
  for (const Case& c : {Case{"auto rows reach the pole", 0, false, "choose fewer Rows, so that none is above +30°)."},
                        Case{"and the zenith", 0, true, "untick Zenith and choose fewer Rows, so that none is above +30°)."},
                        Case{"one level row and the zenith", 1, true, "untick Zenith)."},
                        Case{"one level row", 1, false, nullptr}}) {
    SCOPED_TRACE(c.name);
    select(probe.rows(), QVariant::fromValue<qlonglong>(c.rows));
    probe.zenith()->setChecked(c.zenith);
    const std::string line = probe.plan_line().toStdString();
    if (c.other == nullptr) {
      EXPECT_EQ(line.find("highest tilt"), std::string::npos) << line;
      EXPECT_TRUE(probe.start()->isEnabled());
    } else {
      EXPECT_NE(line.find(teach + c.other), std::string::npos) << line;
      EXPECT_FALSE(probe.start()->isEnabled());
    }
  }
}

TEST_F(PanoPanelTest, HandRowsFollowTheTilt) {
  with_rig();
  owner.tilt.raw = -10.0;  // camera +10
  auto panel = make();
  PanoPanelParts probe{*panel, *owner.bridge_};
  select(probe.rows(), QVariant::fromValue<qlonglong>(1));
  ASSERT_TRUE(probe.centre());
  EXPECT_EQ(*probe.centre(), 10.0);
  panel->show();
  owner.tilt.raw = -10.5;  // exactly 0.5 away: no re-plan
  int before = probe.replans();
  probe.follow();
  EXPECT_EQ(probe.replans(), before);
  owner.tilt.raw = -12.0;
  probe.follow();
  EXPECT_EQ(probe.replans(), before + 1);
  EXPECT_EQ(*probe.centre(), 12.0);
  panel->hide();
  owner.tilt.raw = -20.0;
  probe.follow();
  EXPECT_EQ(probe.replans(), before + 1);
}

TEST_F(PanoPanelTest, StartAndResumeRefusals) {
  auto panel = make();
  PanoPanelParts probe{*panel, *owner.bridge_};
  owner.is_busy = true;
  probe.on_start();
  probe.on_resume();
  EXPECT_TRUE(owner.lines.empty());  // a busy window: nothing, not even a message
  owner.is_busy = false;
  owner.set_axis("PAN", {"AA", "pan"});
  owner.report("AA", {{"battery", 9.6}});
  select(probe.engine(), "watch");
  select(probe.bracket(), "shutter");
  probe.out()->clear();
  probe.on_start();
  std::vector<std::string> got;
  for (const auto& [line, colour] : owner.lines) {
    got.push_back(line);
    EXPECT_EQ(colour, C_WARN);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"Choose an output folder.",
                                           "Choose the folder the camera software saves into.",
                                           "Stepping the shutter needs digiCamControl.",
                                           "ZudaREZ AA battery is at 10 % -- charge or swap it first."}));
  EXPECT_EQ(probe.state()->text(), "Choose an output folder.");
  EXPECT_FALSE(panel->running());
  EXPECT_EQ(owner.saved, 0);
  EXPECT_TRUE(owner.asked.empty());

  // RESUME: nothing stopped in the output folder.
  TempDir tmp;
  probe.out()->setText(QString::fromStdString(tmp.path().string()));
  owner.lines.clear();
  probe.on_resume();
  ASSERT_EQ(owner.lines.size(), 1u);
  EXPECT_EQ(owner.lines[0].first, std::string(NO_STOPPED_PANO));
  // A stopped one with rows, and no tilt head: refused before the question.
  PanoPlan stored;
  std::vector<Shot> shots = {{.pitch = 0.0}, {.row = 2, .pitch = 45.0}};
  tmp.write("pano_1/session.json",
            Json{{"kind", "panorama"}, {"plan", stored.to_json()}, {"shots", shots_json(shots)}}.dump());
  // Its log is gone: not offered, and the line says which and why.
  owner.lines.clear();
  owner.report("AA", {{"battery", 50}});
  probe.on_resume();
  EXPECT_EQ(owner.lines, (std::vector<std::pair<std::string, std::string>>{
                             {"pano_1 is not offered for RESUME: the log pano_log.csv is missing.", std::string(C_WARN)},
                             {std::string(NO_STOPPED_PANO), std::string(C_WARN)}}));
  // With its log (a row naming another place, left out and said):
  tmp.write("pano_1/pano_log.csv",
            "photo,row,pos,bracket,ev,shutter,yaw_target,yaw,pitch_target,pitch,time\r\n"
            "../x.jpg,1,1,1,+0,,0.000,0.000,0.000,0.000,t\r\n");
  owner.lines.clear();
  probe.on_resume();
  ASSERT_EQ(owner.lines.size(), 2u);
  EXPECT_EQ(owner.lines[0].first, (tmp / "pano_1" / "pano_log.csv").string() +
                                      " line 2: the photo name '../x.jpg' is not a plain file name; the row is left out.");
  EXPECT_EQ(owner.lines[1].first, "This panorama has several rows: connect the tilt head as before.");
  EXPECT_TRUE(owner.asked.empty());
  EXPECT_FALSE(panel->running());
}

// A pan and a tilt head on scripted links whose jobs a clock hook settles: the
// heads report where they stand and reach every target. While `hold` is set the
// pan head's moves stay unanswered. A shutter-cable run can be cut short after
// its first photo: its later pulses fail, or the pan head's moves are held.
class PanoRunThroughTest : public PanoPanelTest {
 protected:
  enum class Cut { no, hold_pan, fail_pulse };

  PanoRunThroughTest() {
    pan->script([](LinkScript& s) { s.mac = "AA"; });
    tilt->script([](LinkScript& s) { s.mac = "BB"; });
    with_rig();
    owner.set_links({{"AA", pan}, {"BB", tilt}});
    owner.clock_->on_advance([this](double) { drive(); });
    owner.prefs_.set("pano_engine", "none");
    owner.prefs_.set("pano_rows", 2);
    owner.prefs_.set("pano_zenith", false);
    owner.prefs_.set("pano_out", tmp.path().string());
  }
  ~PanoRunThroughTest() override { owner.clock_->on_advance({}); }

  void drive() {
    replies.drive({{"pan", pan.get()}, {"tilt", tilt.get()}}, [this](const std::string& link, const std::string& job,
                                                                     std::size_t) {
      if (job == "where") return Reply{Json{{"pos", 0.0}}};
      // The shutter cable's pulse, answered with when it was sent.
      if (job == CARD_JOB) {
        const bool first = pulses++ == 0;
        if (!first && cut == Cut::fail_pulse) {
          return Reply{std::nullopt, std::make_exception_ptr(std::runtime_error("the cable came loose"))};
        }
        if (cut == Cut::hold_pan) hold = true;
        return Reply{Json{{"at", 0.0}}};
      }
      if (job.starts_with("move")) {
        if (link == "pan") pan_moving.set();
        if (hold && link == "pan") {
          pan_held.set();
          return Reply::hold();
        }
        return Reply{Json{{"final", 0.0}}};
      }
      return Reply{Json::object()};
    });
  }
  // The run's end report taken: the tab holds no run.
  static bool wait_ended(PanoPanel& panel) {
    return turn_until([&] { return !panel.running(); });
  }
  // The run's thread has submitted a move to the pan head: it waits on it
  // through the clock, whose hook (drive) saw it.
  bool wait_for_pan_move() { return pan_moving.wait(60.0); }
  bool has_line(const std::string& start) const {
    for (const auto& [line, colour] : owner.lines) {
      if (line.starts_with(start)) return true;
    }
    return false;
  }

  TempDir tmp;
  std::shared_ptr<ScriptedLink> pan = std::make_shared<ScriptedLink>(owner.clock_);
  std::shared_ptr<ScriptedLink> tilt = std::make_shared<ScriptedLink>(owner.clock_);
  ReplyLoop replies;
  std::atomic<bool> hold = false;
  std::atomic<Cut> cut = Cut::no;
  std::atomic<int> pulses = 0;   // shutter pulses answered or failed
  daderuvid::Signal pan_moving;  // set once a move of the pan head is submitted
  daderuvid::Signal pan_held;    // set once a move of the pan head is held
};

TEST_F(PanoRunThroughTest, StartStopResumeFinish) {
  auto panel = make();
  PanoPanelParts probe{*panel, *owner.bridge_};
  ASSERT_TRUE(probe.start()->isEnabled()) << probe.plan_line().toStdString();
  const std::size_t n = probe.shots().size();
  hold = true;
  probe.on_start();
  ASSERT_TRUE(panel->running());
  ASSERT_EQ(owner.asked.size(), 1u);
  EXPECT_TRUE(owner.asked[0].starts_with("The camera will tilt from ")) << owner.asked[0];
  EXPECT_EQ(owner.saved, 1);
  EXPECT_EQ(owner.released, 1);
  EXPECT_EQ(owner.busy_ui, 1);
  EXPECT_TRUE(has_line("Panorama started: ")) << owner.lines.back().first;
  EXPECT_EQ(owner.lines.back().second, C_TEAL);
  EXPECT_EQ(owner.prefs_.integer("pano_rows"), 2);
  // STOP once the run waits on the pan head's first move, its session written.
  ASSERT_TRUE(wait_for_pan_move());
  EXPECT_GT(probe.map()->outlines().size(), 0u);
  panel->cancel();
  ASSERT_TRUE(wait_ended(*panel));
  EXPECT_TRUE(has_line("Panorama ended: stopped."));
  EXPECT_EQ(probe.state()->text(), "Ended: stopped");

  // RESUME carries the stopped one on in its own folder and finishes it.
  hold = false;
  owner.asked.clear();
  probe.on_resume();
  ASSERT_TRUE(panel->running());
  ASSERT_EQ(owner.asked.size(), 1u);
  EXPECT_TRUE(owner.asked[0].starts_with("Carry on pano")) << owner.asked[0];
  EXPECT_TRUE(has_line("Panorama resumed: "));
  ASSERT_TRUE(wait_ended(*panel));
  EXPECT_TRUE(has_line("Panorama finished: ")) << owner.lines.back().first;
  EXPECT_EQ(probe.eta()->text(), "0:00");
  EXPECT_EQ(probe.map()->done(), static_cast<int>(n));
  EXPECT_EQ(owner.landings, 2);
  // Carried on in the stopped session's own folder: no second one was made.
  int folders = 0;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) folders += entry.is_directory() ? 1 : 0;
  EXPECT_EQ(folders, 1);
  // Finished: nothing is left to resume.
  owner.lines.clear();
  probe.on_resume();
  EXPECT_EQ(owner.lines.back().first, std::string(NO_STOPPED_PANO));
}

// A run started elsewhere while START's or RESUME's question is open: the
// answer, when it comes, starts or resumes nothing and says only that.
// Through the shutter cable the photos stay on the camera's card: the end line
// says so, after the note on how to bring them in, instead of naming the
// session folder as theirs.
TEST_F(PanoRunThroughTest, AShutterCablePanoramaSaysItsPhotosAreOnTheCard) {
  owner.prefs_.set("pano_engine", "card");
  owner.prefs_.set("card_wait", 0.0);
  auto panel = make();
  PanoPanelParts probe{*panel, *owner.bridge_};
  ASSERT_TRUE(probe.start()->isEnabled()) << probe.plan_line().toStdString();
  probe.on_start();
  ASSERT_TRUE(panel->running()) << probe.state()->text().toStdString();
  ASSERT_TRUE(wait_ended(*panel));
  ASSERT_GE(owner.lines.size(), 2u);
  const std::string& end = owner.lines.back().first;
  EXPECT_TRUE(end.starts_with("Panorama finished: pano_log.csv, a Papywizard XML for PTGui and a Hugin project are in "))
      << end;
  EXPECT_TRUE(end.ends_with("; the photos are on the camera's card -- bring them in with File > Import Card Photos."))
      << end;
  EXPECT_NE(owner.lines[owner.lines.size() - 2].first.find("on the camera's card."), std::string::npos)
      << owner.lines[owner.lines.size() - 2].first;
  EXPECT_EQ(probe.state()->text().toStdString(),
            "Finished. The photos are on the camera's card: File > Import Card Photos brings them in.");
}

// Once a finished run's card photos are imported, the state line says they are
// in the session, as TURNTABLE's does; another session's import, or one that
// failed, leaves it as it is. A run stopped or failed after its first photo
// keeps its ending on the line through the import of its own card: RESUME
// still has the rest to take.
TEST_F(PanoRunThroughTest, AfterItsCardImportTheStateLineSaysThePhotosAreIn) {
  owner.prefs_.set("pano_engine", "card");
  owner.prefs_.set("card_wait", 0.0);
  auto panel = make();
  PanoPanelParts probe{*panel, *owner.bridge_};
  tmp.write("other_session/card_shots.csv", "");
  std::set<std::filesystem::path> sessions = {tmp.path() / "other_session"};
  const std::string on_card = "Finished. The photos are on the camera's card: File > Import Card Photos brings them in.";
  struct Case {
    const char* name;
    Cut cut;
    bool imported;  // the import of its card says the photos are in
  };
  const Case cases[] = {
      {"stopped after its first photo", Cut::hold_pan, false},
      {"failed at its second photo", Cut::fail_pulse, false},
      {"finished", Cut::no, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cut = c.cut;
    pulses = 0;
    hold = false;
    pan_held.clear();
    probe.on_start();
    ASSERT_TRUE(panel->running()) << probe.state()->text().toStdString();
    if (c.cut == Cut::hold_pan) {
      ASSERT_TRUE(pan_held.wait(60.0));
      panel->cancel();
    }
    ASSERT_TRUE(wait_ended(*panel));
    const std::string ended = probe.state()->text().toStdString();
    if (c.cut == Cut::no) {
      ASSERT_EQ(ended, on_card);
    } else {
      ASSERT_GE(pulses, 1);
      ASSERT_TRUE(ended.starts_with("Ended: ")) << ended;
    }
    std::filesystem::path session;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
      if (entry.is_directory() && sessions.insert(entry.path()).second) session = entry.path();
    }
    ASSERT_FALSE(session.empty());
    const Json imported{{"copied", 1}, {"matched", 1}, {"missing", Json::array()}};
    Json other = imported;
    other["session"] = path_to_utf8(tmp.path() / "other_session");
    owner.bridge_->card_import(other);
    owner.bridge_->card_import(Json{{"error", "No photos found in /card."}});
    QCoreApplication::processEvents();
    EXPECT_EQ(probe.state()->text().toStdString(), ended);
    Json ours = imported;
    ours["session"] = path_to_utf8(session);
    owner.bridge_->card_import(ours);
    QCoreApplication::processEvents();
    EXPECT_EQ(probe.state()->text().toStdString(),
              c.imported ? "Photos imported into " + path_to_utf8(session.filename()) + "." : ended);
  }
}

TEST_F(PanoRunThroughTest, ARunStartedWhileStartOrResumeAsksIsLeftAlone) {
  auto panel = make();
  PanoPanelParts probe{*panel, *owner.bridge_};
  ASSERT_TRUE(probe.start()->isEnabled()) << probe.plan_line().toStdString();
  const auto nothing_said = [&](const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(owner.asked.size(), 1u);
    EXPECT_FALSE(panel->running());
    // Only the line that says why nothing was done.
    const std::string action = std::string(what) == "START" ? "Panorama" : "Resume panorama";
    EXPECT_EQ(owner.lines, (std::vector<std::pair<std::string, std::string>>{
                               {run_started_line(action), std::string(C_WARN)}}));
    EXPECT_EQ(owner.saved, 0);
    EXPECT_EQ(owner.released, 0);
    EXPECT_EQ(owner.busy_ui, 0);
  };
  owner.prompter.while_asked = [this] { owner.is_busy = true; };
  probe.on_start();
  nothing_said("START");

  // A stopped panorama to resume: started, stopped once it waits on a move.
  owner.is_busy = false;
  hold = true;
  probe.on_start();
  ASSERT_TRUE(panel->running());
  ASSERT_TRUE(wait_for_pan_move());
  panel->cancel();
  ASSERT_TRUE(wait_ended(*panel));
  owner.asked.clear();
  owner.lines.clear();
  owner.saved = owner.released = owner.busy_ui = 0;
  owner.prompter.while_asked = [this] { owner.is_busy = true; };
  probe.on_resume();
  nothing_said("RESUME");
}

TEST_F(PanoPanelTest, SavePrefs) {
  auto panel = make();
  PanoPanelParts probe{*panel, *owner.bridge_};
  probe.overlap()->setValue(35);
  probe.session()->setText("  ");
  panel->save_prefs();
  EXPECT_EQ(owner.prefs_.integer("pano_overlap"), 35);
  EXPECT_EQ(owner.prefs_.text("pano_session"), "pano");
  EXPECT_EQ(owner.prefs_.real("pano_pmin"), -30.0);
  EXPECT_EQ(owner.saved, 0);  // the caller writes the file
}

TEST_F(PanoPanelTest, EndingTexts) {
  auto panel = make();
  PanoPanelParts probe{*panel, *owner.bridge_};
  probe.eta()->setText("1:23");
  probe.state()->setStyleSheet("color:#E0A030;");
  probe.done("stopped");
  ASSERT_EQ(owner.lines.size(), 1u);
  EXPECT_EQ(owner.lines[0], (std::pair<std::string, std::string>{"Panorama ended: stopped.", std::string(C_WARN)}));
  EXPECT_EQ(probe.state()->text(), "Ended: stopped");
  EXPECT_TRUE(probe.state()->styleSheet().isEmpty());
  // A stopped panorama leaves no time left behind.
  EXPECT_EQ(probe.eta()->text(), "--");
  EXPECT_EQ(owner.landings, 1);
  EXPECT_EQ(owner.busy_ui, 1);

  owner.lines.clear();
  probe.done("digiCamControl did not get the photo");
  EXPECT_TRUE(owner.lines[0].first.find("Check the camera battery") != std::string::npos);
  EXPECT_EQ(owner.lines[0].second, C_RED);
  EXPECT_EQ(probe.state()->text(), "Ended: digiCamControl did not get the photo");  // the hint in the log only

  owner.lines.clear();
  probe.map()->set_progress(1, 1);
  probe.done("");
  EXPECT_EQ(probe.state()->text(),
            "Finished. PTGui: File > Import Papywizard (the .papywizard.xml). Hugin: open the .pto.");
  EXPECT_EQ(probe.eta()->text(), "0:00");
  EXPECT_EQ(probe.map()->done(), static_cast<int>(probe.shots().size()));
  EXPECT_EQ(probe.map()->now(), -1);
  EXPECT_EQ(owner.lines.back().second, C_TEAL);
}

TEST_F(PanoPanelTest, PhotosAndOpenedFrame) {
  auto panel = make();
  PanoPanelParts probe{*panel, *owner.bridge_};
  panel->resize(1100, 700);
  panel->show();
  EXPECT_TRUE(probe.strip()->isHidden());
  probe.photo("/s/pano_r01_p001.jpg");
  EXPECT_FALSE(probe.strip()->isHidden());
  EXPECT_TRUE(probe.preview()->isHidden());
  EXPECT_EQ(probe.preview()->text(), "pano_r01_p001.jpg");
  QPixmap pm(64, 48);
  pm.fill(Qt::red);
  bool opened = with_modal<FullViewDialog>([&] { probe.open_frame("/s/pano_r01_p002.jpg", pm); },
                                           [](FullViewDialog*) {});
  EXPECT_TRUE(opened);
  EXPECT_EQ(probe.preview()->path(), "/s/pano_r01_p002.jpg");
  EXPECT_EQ(probe.preview()->full().size(), QSize(64, 48));
}

TEST_F(PanoPanelTest, GrabOfTheTab) {
  with_rig();
  auto panel = make();
  panel->resize(1200, 760);
  panel->show();
  QApplication::processEvents();
  const QImage img = grab(panel.get(), "pano_panel");
  // At this size both run buttons and the limits button are on screen whole,
  // in the colours of their states: START and SET TILT LIMITS ready, RESUME plain.
  PanoPanelParts probe{*panel, *owner.bridge_};
  for (QPushButton* b : {probe.start(), probe.resume(), probe.limits_button()}) {
    EXPECT_TRUE(whole_on(img, panel.get(), b)) << b->text().toStdString();
  }
  EXPECT_EQ(fill_on(img, panel.get(), probe.start()), hex(qcolor(C_TEAL)));
  EXPECT_EQ(fill_on(img, panel.get(), probe.limits_button()), hex(qcolor(C_TEAL)));
  EXPECT_EQ(fill_on(img, panel.get(), probe.resume()), hex(qcolor(C_ELEVATED)));
  // The coverage map is drawn on screen, its shots outlined.
  EXPECT_TRUE(whole_on(img, panel.get(), probe.map()));
  EXPECT_GT(count_colour(img, rect_on(panel.get(), probe.map()), qcolor(C_TEAL), 8), 100);
}

// ---------------------------------------------------------------- the map

std::vector<Shot> grid_shots(Extent fov, double pmin, double pmax, bool zenith, bool nadir) {
  return shot_list(plan_grid(fov, 0.3, pmin, pmax, zenith, nadir));
}

TEST(PanoMapTest, Geometry) {
  PanoMap map;
  EXPECT_EQ(map.done(), 0);
  EXPECT_EQ(map.now(), -1);
  EXPECT_EQ(map.minimumHeight(), 150);
  EXPECT_EQ(PanoMap::map_rect({800, 200}), QRectF(202, 1, 396, 198));
  EXPECT_EQ(PanoMap::map_rect({300, 400}), QRectF(1, 125.5, 298, 149));
  map.resize(800, 200);
  const QImage img = grab(&map, "pano_map_empty");
  const QColor black(0, 0, 0);
  // The black field starts at x 202 and ends before 598; the widget round it is unpainted.
  EXPECT_GT(count_colour(img, QRect(203, 90, 1, 1), black), 0);
  EXPECT_EQ(count_colour(img, QRect(150, 90, 40, 1), black), 0);
  EXPECT_GT(count_colour(img, QRect(590, 90, 1, 1), black), 0);
  EXPECT_EQ(count_colour(img, QRect(610, 90, 40, 1), black), 0);
}

TEST(PanoMapTest, ShadingAlphas) {
  PanoMap map;
  // Five identical frames: alpha 150, the same as three.
  const std::vector<Shot> five(5, Shot{.yaw = 0, .pitch = 0});
  map.set_plan(five, 60, 40);
  const CoverageGrid g;
  const int mid_row = 59, mid_col = 120;
  EXPECT_EQ(map.image().format(), QImage::Format_RGBA8888);
  EXPECT_EQ(map.image().size(), QSize(240, 120));
  EXPECT_EQ(qAlpha(map.image().pixel(mid_col, mid_row)), 150);
  EXPECT_EQ(qAlpha(map.image().pixel(0, 0)), 0);

  const std::vector<Shot> shots = grid_shots({40, 60}, -30, 30, false, false);
  ASSERT_GT(shots.size(), 4u);
  map.set_plan(shots, 40, 60);
  map.set_progress(2, 2);
  const auto& m = *map.masks();
  int checked_done = 0, checked_now = 0;
  for (int i = 0; i < g.rows; ++i) {
    for (int j = 0; j < g.cols; ++j) {
      const QColor c = map.image().pixelColor(j, i);
      if (m.at(2, i, j)) {
        EXPECT_EQ(c.alpha(), 170);
        EXPECT_EQ(c.red(), 191);
        ++checked_now;
      } else if (m.at(0, i, j) || m.at(1, i, j)) {
        EXPECT_EQ(c.alpha(), 215);
        EXPECT_EQ(c.green(), 156);
        ++checked_done;
      }
    }
  }
  EXPECT_GT(checked_now, 0);
  EXPECT_GT(checked_done, 0);
  map.set_progress(static_cast<int>(shots.size()), -1);
  int red = 0;
  for (int i = 0; i < g.rows; ++i) {
    for (int j = 0; j < g.cols; ++j) red += map.image().pixelColor(j, i).red() == 191 ? 1 : 0;
  }
  EXPECT_EQ(red, 0);
  map.set_plan(shots, 40, 60);
  EXPECT_EQ(map.done(), 0);
  EXPECT_EQ(map.now(), -1);
}

TEST(PanoMapTest, Outlines) {
  // A zenith frame and a nadir frame give caps; a frame at yaw 180 runs across +-180.
  const std::vector<Shot> shots = {{.yaw = 0, .pitch = 90}, {.yaw = 0, .pitch = -90}, {.yaw = 180, .pitch = 0}};
  const auto outlines = frame_outlines(shots, 60, 60, Lens::rect);
  ASSERT_EQ(outlines.size(), 3u);
  EXPECT_EQ(outlines[0].kind, "cap");
  EXPECT_EQ(outlines[0].pole, 90.0);
  EXPECT_EQ(outlines[0].filled.back().pitch, 90.0);
  EXPECT_NEAR(std::abs(outlines[0].points.back().yaw - outlines[0].points.front().yaw), 360.0, 1e-9);
  EXPECT_EQ(outlines[1].kind, "cap");
  EXPECT_EQ(outlines[1].pole, -90.0);
  EXPECT_EQ(outlines[2].kind, "poly");
  double lo = 1e9, hi = -1e9;
  for (const Angles& a : outlines[2].points) {
    lo = std::min(lo, a.yaw);
    hi = std::max(hi, a.yaw);
  }
  EXPECT_LT(lo, 180.0);
  EXPECT_GT(hi, 180.0);  // unwrapped past the edge

  PanoMap map;
  map.set_shading(false);
  map.set_plan(shots, 60, 60);
  EXPECT_FALSE(map.masks());
  EXPECT_TRUE(map.image().isNull());
  map.resize(800, 400);
  const QImage img = grab(&map, "pano_map_unshaded");
  const QRectF r = PanoMap::map_rect(map.size());
  // The yaw-180 frame shows at both edges; the zenith band fills the top across the width.
  const QColor teal(12, 156, 169);
  auto tealish = [&](int x, int y) {
    const QColor c = img.pixelColor(x, y);
    return c.green() > c.red() + 8;
  };
  EXPECT_TRUE(tealish(static_cast<int>(r.left()) + 6, static_cast<int>(r.center().y())));
  EXPECT_TRUE(tealish(static_cast<int>(r.right()) - 6, static_cast<int>(r.center().y())));
  EXPECT_TRUE(tealish(static_cast<int>(r.center().x()) + 100, static_cast<int>(r.top()) + 3));
  (void)teal;
}

}  // namespace
}  // namespace testing
}  // namespace pivotta
