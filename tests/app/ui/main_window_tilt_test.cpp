// The window's tilt limits and rings on test Services with scripted links:
// one tilt limits window brought to the front, teaching into the unit-store
// file (a rig's reading in the head's own frame), the ring tilt widgets, the
// ring timer, USE CAMERA NOW and CHECK RINGS submitting "ring check" jobs.
#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QPushButton>

#include "app/core/json_file.h"
#include "app/core/palette.h"
#include "app/ui/tilt/tilt_limits_dialog.h"
#include "app/ui/tilt/tilt_reference.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/tuning/tuning_panel.h"
#include "app/ui/turntable/turntable_panel.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/support/app/scripted_link.h"

namespace pivotta {

// The window's tilt reference, CHECK RINGS and its rings through their public
// surfaces.
struct TiltReach {
  static UnitTables& tables(MainWindow& w) { return MainWindowProbe::tables(w); }
  static TiltOwner& owner(MainWindow& w) { return w.tilt_reference(); }
  static void open(MainWindow& w) { w.tilt_reference().open_tilt_limits(); }
  static TiltLimitsDialog* dialog(MainWindow& w) { return w.tilt_reference().dialog(); }
  static std::optional<PitchBand> band(MainWindow& w) { return w.tilt_reference().tilt_pitch_limits(); }
};

// The TURNTABLE tab's rings and CHECK RINGS, through their public surfaces.
struct RingsSurface {
  static TurntablePanel& tab(MainWindow& w) { return *w.turntable_panel(); }
  static void ring_tick(MainWindow& w) { tab(w).ring_tick(); }
  static void check_rings(MainWindow& w) { tab(w).btn_check_rings->click(); }
  static void ring1_now(MainWindow& w) { tab(w).on_ring1_now(); }
  static std::optional<RingCheck> check(MainWindow& w) { return w.tuning_panel()->ring_check(); }
  // What the PRECISION TUNING tab reads of the rings, through the seam it reads them by.
  static std::string outside(MainWindow& w) {
    const TurntableRings& rings = tab(w);
    return rings.rings_outside_limits(*rings.ring_keys());
  }
  static std::string check_text(MainWindow& w) { return tab(w).btn_check_rings->text().toStdString(); }
  static std::string plan_line(MainWindow& w) { return tab(w).lb_plan->text().toStdString(); }
  static std::string tilt_label(MainWindow& w) {
    return tab(w).row_tilt->findChild<QLabel*>(QStringLiteral("fieldname"))->text().toStdString();
  }
  // Two rings 10° apart, no slider step, Ring 1 as it is.
  static void two_rings(MainWindow& w) {
    tab(w).sp_rings->setValue(2);
    tab(w).sp_tilt->setValue(10.0);
    tab(w).sp_slide->setValue(0.0);
    tab(w).sp_ring1->setValue(RING1_AS_IS);
  }
};

namespace {

using Probe = TiltReach;
using Rings = RingsSurface;
using testing::ScriptedLink;

const std::string HEAD = "02:5A:11:00:0A:01";
const std::string TILT_HEAD = "02:5A:11:00:0B:02";
const std::string SLIDER = "02:5A:11:00:0C:03";

class WindowTiltTest : public testing::ShellTest {
 protected:
  void SetUp() override { w = make(); }
  // A tilt head on its own link, reading `raw` (unwrapped as `u`).
  std::shared_ptr<ScriptedLink> connect_tilt(const std::string& mac, const std::string& sdk, double raw, double u) {
    auto link = std::make_shared<ScriptedLink>(clock);
    link->script([&](testing::LinkScript& s) {
      s.mac = mac;
      s.unwrap[sdk] = UnwrapRecord{raw, u};
    });
    UnitTables& t = Probe::tables(*w);
    t.links[mac] = link;
    t.axis_map["TILT"] = AxisPlace{mac, sdk};
    // Linked with that axis as TILT, so every rebuild of the axes keeps it there.
    t.link_info[mac] = Json{{"axes", Json{{sdk, "TILT"}}}};
    t.link_status[mac] = StatusReport{.pos = {{sdk, raw}}};
    return link;
  }
  void read(const std::string& mac, const std::string& sdk, double raw, double u) {
    Probe::tables(*w).link_status[mac] = StatusReport{.pos = {{sdk, raw}}};
    std::static_pointer_cast<ScriptedLink>(Probe::tables(*w).links[mac])->script([&](testing::LinkScript& s) {
      s.unwrap[sdk] = UnwrapRecord{raw, u};
    });
  }
  Json stored(const std::string& mac) { return load_json_file(paths.units_file).value[mac]["tilt_ref"]; }
  std::vector<std::string> tail(std::size_t n) {
    const std::vector<std::string> all = lines(*w);
    return {all.end() - static_cast<std::ptrdiff_t>(std::min(n, all.size())), all.end()};
  }

  std::unique_ptr<MainWindow> w;
};

TEST_F(WindowTiltTest, OneTiltLimitsWindowBroughtToTheFront) {
  Probe::open(*w);
  TiltLimitsDialog* first = Probe::dialog(*w);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  Probe::open(*w);
  EXPECT_EQ(w->findChildren<TiltLimitsDialog*>().size(), 1u);
  first->close();
  Probe::open(*w);
  EXPECT_EQ(Probe::dialog(*w), first);
  EXPECT_TRUE(first->isVisible());
  w->close();
  EXPECT_FALSE(first->isVisible());
}

TEST_F(WindowTiltTest, TeachingWritesTheHeadsRecordToTheStoreFile) {
  Probe::owner(*w).set_tilt_ref("level");
  EXPECT_EQ(tail(1), (std::vector<std::string>{"[09:30:05]  Connect the tilt head first."}));
  connect_tilt(HEAD, "tilt", 2.0, 2.0);
  Probe::tables(*w).link_status[HEAD] = StatusReport{};
  Probe::owner(*w).set_tilt_ref("level");
  EXPECT_EQ(tail(1), (std::vector<std::string>{"[09:30:05]  The tilt head has not reported its angle yet."}));
  read(HEAD, "tilt", 2.0, 2.0);
  Probe::owner(*w).set_tilt_ref("level");
  read(HEAD, "tilt", 42.0, 42.0);
  Probe::owner(*w).set_tilt_ref("lowest");
  // The focal length is the PANORAMA tab's (24 mm by default).
  EXPECT_EQ(stored(HEAD), Json::parse(R"({"level": 2.0, "when": "2026-12-17T09:30:05", "lowest": 42.0, "focal": 24.0})"));
  EXPECT_EQ(Probe::owner(*w).tilt_ref_text(),
            "Level set. Lowest -40°, highest not set (camera pitch; head angle up = camera down, set with a 24 mm "
            "lens). Moves keep 3.0° inside these limits.");
  EXPECT_EQ(Probe::band(*w), (PitchBand{-36.75, 90.0}));
}

TEST_F(WindowTiltTest, ATeachTheStoreCannotKeepIsSaidNotKept) {
  connect_tilt(HEAD, "tilt", 2.0, 2.0);
  block_settings_folder();
  Probe::owner(*w).set_tilt_ref("level");
  const std::vector<std::string> last = tail(2);
  EXPECT_TRUE(is_save_failure(last[0], "Unit records", paths.units_file)) << last[0];
  EXPECT_EQ(last[1], "[09:30:05]  " + std::string(TILT_NOT_KEPT));
  EXPECT_EQ(colour_of_line(*w, static_cast<int>(lines(*w).size()) - 1),
            QString::fromLatin1(C_RED.data(), static_cast<qsizetype>(C_RED.size())).toLower().toStdString());
  // The reference holds for this session.
  EXPECT_EQ(Probe::owner(*w).tilt_ref_text().rfind("Tilt limits: Level set;", 0), 0u) << Probe::owner(*w).tilt_ref_text();
}

TEST_F(WindowTiltTest, ThroughARigsHeadTheReadingIsStoredInTheTiltHeadsOwnFrame) {
  auto link = connect_tilt(HEAD, "tilt", 0.0, 0.0);
  link->script([](testing::LinkScript& s) { s.rig = true; });
  Probe::tables(*w).rig_links[HEAD] = RigMembers{SLIDER, TILT_HEAD};
  Probe::owner(*w).set_tilt_ref("level");
  read(HEAD, "tilt", 79.58, 79.58);
  Probe::owner(*w).set_tilt_ref("lowest");
  EXPECT_EQ(stored(TILT_HEAD)["lowest"], -79.58);
  EXPECT_EQ(Probe::owner(*w).tilt_ref()["lowest"], 79.58);
  // The rig's head places the tilt itself: 1.0 kept inside, 1.25 for the band.
  ASSERT_TRUE(Probe::band(*w));
  EXPECT_NEAR(Probe::band(*w)->lowest, -78.33, 1e-9);
}

TEST_F(WindowTiltTest, TheRingTiltWidgetsFollowTheLimits) {
  TurntablePanel& t = Rings::tab(*w);
  EXPECT_FALSE(t.row_ring1->isEnabled());
  EXPECT_EQ(t.row_ring1->toolTip().toStdString(),
            "Set the tilt limits first (CONTROL tab, SET LIMITS): Ring 1 tilt is in camera degrees.");
  EXPECT_EQ(Rings::tilt_label(*w), "TILT PER RING (HEAD)");
  EXPECT_EQ(t.sp_tilt->toolTip().toStdString(),
            "The head's own degrees -- set the tilt limits (CONTROL tab) to use camera degrees, + = up");
  connect_tilt(HEAD, "tilt", 0.0, 0.0);
  Probe::owner(*w).set_tilt_ref("level");
  read(HEAD, "tilt", 40.0, 40.0);
  Probe::owner(*w).set_tilt_ref("lowest");  // the teach refreshes the widgets
  EXPECT_TRUE(t.row_ring1->isEnabled());
  EXPECT_EQ(t.row_ring1->toolTip().toStdString(), "");
  EXPECT_EQ(Rings::tilt_label(*w), "TILT PER RING (+ UP)");
  EXPECT_EQ(t.sp_tilt->toolTip().toStdString(),
            "Camera degrees: + tilts the camera up, - down (from the tilt limits' level)");
}

TEST_F(WindowTiltTest, TheRingTickActsOnTheTurntableTabWhenIdleAndOnAChange) {
  Rings::two_rings(*w);
  connect_tilt(HEAD, "tilt", 0.0, 0.0);
  Probe::owner(*w).set_tilt_ref("level");
  read(HEAD, "tilt", 40.0, 40.0);
  Probe::owner(*w).set_tilt_ref("lowest");
  const std::string at_40 = Rings::plan_line(*w);
  read(HEAD, "tilt", 39.0, 39.0);
  Rings::ring_tick(*w);  // the CONTROL tab is shown
  EXPECT_EQ(Rings::plan_line(*w), at_40);
  MainWindowProbe::tabs(*w)->setCurrentIndex(2);
  Rings::ring_tick(*w);
  const std::string at_39 = Rings::plan_line(*w);
  EXPECT_NE(at_39, at_40);
  read(HEAD, "tilt", 39.04, 39.04);  // -39.04 rounds to -39.0 as before
  Rings::ring_tick(*w);
  EXPECT_EQ(Rings::plan_line(*w), at_39);
  read(HEAD, "tilt", 40.0, 40.0);
  Rings::ring_tick(*w);
  EXPECT_EQ(Rings::plan_line(*w), at_40);
}

TEST_F(WindowTiltTest, UseCameraNowAndCheckRingsSubmitRingCheckJobs) {
  Rings::two_rings(*w);
  EXPECT_EQ(Rings::check_text(*w), "CHECK RINGS: GO TO RING 2");
  Rings::ring1_now(*w);
  EXPECT_EQ(tail(1), (std::vector<std::string>{"[09:30:05]  Ring 1 tilt: set the tilt limits first (CONTROL tab, SET "
                                               "LIMITS) and connect the tilt head."}));
  auto tilt = connect_tilt(HEAD, "tilt", 0.0, 0.0);
  Probe::owner(*w).set_tilt_ref("level");
  read(HEAD, "tilt", 40.0, 400.0);
  Probe::owner(*w).set_tilt_ref("lowest");
  auto slide = std::make_shared<ScriptedLink>(clock);
  slide->script([](testing::LinkScript& s) { s.unwrap["slide"] = UnwrapRecord{12.0, 12.0}; });
  Probe::tables(*w).links[SLIDER] = slide;
  Probe::tables(*w).axis_map["SLIDE"] = AxisPlace{SLIDER, "slide"};

  Rings::tab(*w).sp_slide->setValue(2.5);
  Rings::check_rings(*w);
  ASSERT_EQ(tilt->jobs().size(), 1u);
  EXPECT_EQ(tilt->jobs()[0].name, "ring check");
  ASSERT_EQ(slide->jobs().size(), 1u);
  EXPECT_EQ(slide->jobs()[0].name, "ring check");
  EXPECT_EQ(tail(1), (std::vector<std::string>{"[09:30:05]  CHECK RINGS: to ring 2 (tilt +10.00° from ring 1, slide "
                                               "+2.50 cm from ring 1) -- check the framing."}));
  EXPECT_EQ(Rings::check(*w), (RingCheck{2, 400.0, 12.0}));
  EXPECT_EQ(Rings::check_text(*w), "CHECK RINGS: GO TO RING 1 (back to the start)");

  // The camera at -40.0: ring 1 there.
  Rings::ring1_now(*w);
  EXPECT_DOUBLE_EQ(Rings::tab(*w).sp_ring1->value(), -40.0);
  EXPECT_EQ(tail(1), (std::vector<std::string>{"[09:30:05]  Ring 1 tilt set to the camera's tilt now: -40.0°."}));
  // No travel is known on a scripted link without limits: nothing is refused on its account.
  EXPECT_EQ(Rings::outside(*w), "");
}

}  // namespace
}  // namespace pivotta
