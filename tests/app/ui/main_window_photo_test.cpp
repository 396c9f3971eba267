// The TURNTABLE tab's side of the PHOTOGRAMMETRY tab on the real window with
// test Services: PLAN A CAPTURE (the tab shown, precise positioning, at least 2
// rings of 24 positions, the teal line and at most one warning, refused while a
// run drives the units) and the card import handing a turntable session over.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "app/core/json_file.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/ui/export/export_panel.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/turntable/turntable_page.h"
#include "app/ui/turntable/turntable_panel.h"
#include "tests/app/ui/export_panel_waits.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/support/app/by_text.h"
#include "tests/support/app/session_fixture.h"

namespace pivotta {

namespace testing {
namespace {

namespace fs = std::filesystem;
// What the tests reach: the TURNTABLE and PHOTOGRAMMETRY tabs' public surface,
// the hub's card_import as the import's worker sends it, and the shell's probe.
struct PhotoSurface {
  static TurntablePage& page(MainWindow& w) { return *w.turntable_panel(); }
  static UnitTables& tables(MainWindow& w) { return MainWindowProbe::tables(w); }
  static ExportPanel* panel(MainWindow& w) { return MainWindowProbe::page<ExportPanel>(w, "PHOTOGRAMMETRY"); }
  static void plan(MainWindow& w) { w.turntable_panel()->plan_photogrammetry(); }
  static void imported(MainWindow& w, const Json& res) { emit MainWindowProbe::hub(w).card_import(res); }
  // The run pages the busy state asks: only `pano` (none: no page at all).
  static void set_pano_page(MainWindow& w, RunPage* page) { MainWindowProbe::set_pages(w, {{"PANORAMA", page}}); }
};
using Probe = PhotoSurface;

const std::string TURN_MAC{SimWorld::PAN_HEAD};
const std::string TILT_MAC{SimWorld::TILT_HEAD};

constexpr const char* ADVICE =
    " Give each ring a tilt (and / or a slider step) so the rings see the object from different heights -- CHECK "
    "RINGS shows each ring's framing -- then START. Tick the backlit mask pass only with a backlight to switch to.";
constexpr const char* NO_TURN = "Connect a ZudaREZ used as Turntable first (its card: Use as > Turntable).";
constexpr const char* NO_LIMITS =
    "Set the tilt limits (SET LIMITS... on the CONTROL tab): each photo then records its real camera angle for the "
    "export.";

std::string hex(std::string_view colour) { return QColor(QString::fromLatin1(colour.data(), colour.size())).name().toStdString(); }

QLineEdit* session_field(ExportPanel* panel) {
  for (QLineEdit* e : panel->findChildren<QLineEdit*>()) {
    if (e->placeholderText() == QStringLiteral("A capture session folder")) return e;
  }
  return nullptr;
}

class PhotoTab : public ShellTest {
 protected:
  // The window with the unit store given (for a tilt head's limits).
  std::unique_ptr<MainWindow> window(const Json& units = Json::object()) {
    fs::create_directories(paths.units_file.parent_path());
    EXPECT_FALSE(save_json(paths.units_file, units).has_value());
    return make();
  }
  // The log lines written after the first `from`, without their time stamps,
  // each with its colour.
  std::vector<std::pair<std::string, std::string>> since(MainWindow& w, std::size_t from) {
    const std::vector<std::string> all = lines(w);
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = from; i < all.size(); ++i) {
      const auto at = all[i].find("  ");
      out.emplace_back(at == std::string::npos ? all[i] : all[i].substr(at + 2),
                       colour_of_line(w, static_cast<int>(i)));
    }
    return out;
  }
};

TEST_F(PhotoTab, PlanACaptureSetsTheTurntableTabUpAndSaysWhatIsLeft) {
  using Lines = std::vector<std::pair<std::string, std::string>>;
  const std::string teal = hex(C_TEAL);
  const std::string warn = hex(C_WARN);
  struct Case {
    const char* what;
    bool fast;
    int rings, stops;
    bool turn, tilt, limits;
    int want_rings, want_stops;
    Lines want;
  };
  const std::vector<Case> cases = {
      {"fast, 1 ring of 12, no turntable", true, 1, 12, false, false, false, 2, 24,
       {{std::string("Photogrammetry capture: set Precise positioning, 2 rings, 24 positions per ring.") + ADVICE, teal},
        {NO_TURN, warn}}},
      {"precise, 3 rings of 36, a turntable alone", false, 3, 36, true, false, false, 3, 36,
       {{std::string("Photogrammetry capture: the settings already suit it.") + ADVICE, teal}}},
      {"only the positions raised, a tilt head with safe limits", false, 2, 12, true, true, true, 2, 24,
       {{std::string("Photogrammetry capture: set 24 positions per ring.") + ADVICE, teal}}},
      {"a tilt head without limits", true, 2, 24, true, true, false, 2, 24,
       {{std::string("Photogrammetry capture: set Precise positioning.") + ADVICE, teal}, {NO_LIMITS, warn}}},
      {"no turntable: its warning, never the tilt one", false, 1, 24, false, true, false, 2, 24,
       {{std::string("Photogrammetry capture: set 2 rings.") + ADVICE, teal}, {NO_TURN, warn}}},
  };
  for (const Case& c : cases) {
    const Json units = c.limits ? Json{{TILT_MAC, {{"tilt_ref", {{"level", 0.0}, {"lowest", 40.0}}}}}} : Json::object();
    const auto w = window(units);
    TurntablePage& t = Probe::page(*w);
    t.cb_mode->setCurrentIndex(t.cb_mode->findData(!c.fast));
    t.sp_rings->setValue(c.rings);
    t.sp_stops->setValue(c.stops);
    // A backlit pass, a tilt step and the camera are the user's to choose.
    t.chk_mask->setChecked(false);
    t.sp_tilt->setValue(0.0);
    const std::string engine = t.engine();
    UnitTables& tables = Probe::tables(*w);
    if (c.turn) tables.axis_map["TURN"] = AxisPlace{TURN_MAC, "pan"};
    if (c.tilt) tables.axis_map["TILT"] = AxisPlace{TILT_MAC, "pan"};
    MainWindowProbe::tabs(*w)->setCurrentIndex(0);
    const std::size_t before = lines(*w).size();
    std::error_code ec;
    const bool had_file = fs::exists(paths.prefs_file, ec);
    const std::string file_before = had_file ? tmp.read(paths.prefs_file) : std::string();

    // The PHOTOGRAMMETRY tab's button is the way in.
    QPushButton* plan = by_text(Probe::panel(*w), QStringLiteral("PLAN A CAPTURE"));
    ASSERT_NE(plan, nullptr);
    ASSERT_TRUE(plan->isEnabled()) << c.what;
    plan->click();

    EXPECT_EQ(MainWindowProbe::tabs(*w)->tabText(MainWindowProbe::tabs(*w)->currentIndex()), "TURNTABLE") << c.what;
    EXPECT_TRUE(t.cb_mode->currentData().toBool()) << c.what;
    EXPECT_EQ(t.cb_mode->currentText(), QStringLiteral("Precise -- best for photogrammetry")) << c.what;
    EXPECT_EQ(t.sp_rings->value(), c.want_rings) << c.what;
    EXPECT_EQ(t.sp_stops->value(), c.want_stops) << c.what;
    EXPECT_EQ(since(*w, before), c.want) << c.what;
    // The plan line followed the changes; nothing else was touched.
    EXPECT_TRUE(t.lb_plan->text().contains(QString::number(c.want_stops) + " positions")) << c.what;
    EXPECT_FALSE(t.chk_mask->isChecked()) << c.what;
    EXPECT_EQ(t.sp_tilt->value(), 0.0) << c.what;
    EXPECT_EQ(t.engine(), engine) << c.what;
    // The settings file is not written by the plan.
    EXPECT_EQ(fs::exists(paths.prefs_file, ec), had_file) << c.what;
    if (had_file) {
      EXPECT_EQ(tmp.read(paths.prefs_file), file_before) << c.what;
    }
    w->close();
    fs::remove(paths.units_file);
    fs::remove(paths.prefs_file, ec);
  }
}

TEST_F(PhotoTab, PlanACaptureWhileARunDrivesTheUnitsOnlyAsksToWait) {
  const auto w = window();
  TurntablePage& t = Probe::page(*w);
  t.cb_mode->setCurrentIndex(t.cb_mode->findData(false));
  t.sp_rings->setValue(1);
  t.sp_stops->setValue(12);
  std::vector<std::string> calls;
  FakeRunPage pano("pano", calls);
  pano.running_now = true;
  Probe::set_pano_page(*w, &pano);
  MainWindowProbe::tabs(*w)->setCurrentIndex(4);
  const std::size_t before = lines(*w).size();
  Probe::plan(*w);
  EXPECT_EQ(since(*w, before),
            (std::vector<std::pair<std::string, std::string>>{{"Wait for the current run to finish.", hex(C_WARN)}}));
  EXPECT_EQ(MainWindowProbe::tabs(*w)->currentIndex(), 4);
  EXPECT_FALSE(t.cb_mode->currentData().toBool());
  EXPECT_EQ(t.sp_rings->value(), 1);
  EXPECT_EQ(t.sp_stops->value(), 12);
  Probe::set_pano_page(*w, nullptr);
  w->close();
}

TEST_F(PhotoTab, ACardImportHandsATurntableSessionToThePhotogrammetryTab) {
  const fs::path turntable_session = tmp / "vase_20261217_090000";
  write_session(turntable_session, turntable({.rings = 1, .stops = 4}));
  // A panorama session has no capture log.
  const fs::path pano_session = tmp / "hall_20261217_090000";
  fs::create_directories(pano_session);
  std::ofstream(pano_session / "session.json") << "{}";
  const auto w = window();
  ExportPanel* panel = Probe::panel(*w);
  QLineEdit* field = session_field(panel);
  ASSERT_NE(field, nullptr);
  QPushButton* exp = by_text(panel, QStringLiteral("EXPORT"));
  ASSERT_NE(exp, nullptr);
  ASSERT_FALSE(exp->isEnabled());

  struct Case {
    const char* what;
    Json res;
    std::string want_field;
  };
  const std::vector<Case> cases = {
      {"a panorama session stays away", Json{{"copied", 3}, {"matched", 3}, {"session", path_to_utf8(pano_session)}},
       ""},
      {"every photo in place: nothing to load",
       Json{{"copied", 0}, {"matched", nullptr}, {"session", path_to_utf8(turntable_session)}}, ""},
      {"a failed import", Json{{"error", "No photos found in /card."}}, ""},
      {"a turntable session is loaded",
       Json{{"copied", 4}, {"matched", 4}, {"session", path_to_utf8(turntable_session)}},
       path_to_utf8(turntable_session)},
  };
  for (const Case& c : cases) {
    Probe::imported(*w, c.res);
    take_load(*panel);
    EXPECT_EQ(field->text().toStdString(), c.want_field) << c.what;
  }
  EXPECT_TRUE(exp->isEnabled());
  // A session folder that has gone since the import: the tab says so, nothing escapes.
  const fs::path gone = tmp / "gone_20261217_090000";
  Probe::imported(*w, Json{{"copied", 1}, {"matched", 1}, {"session", path_to_utf8(gone)}});
  take_load(*panel);
  EXPECT_EQ(field->text().toStdString(), path_to_utf8(turntable_session));
  w->close();
}

}  // namespace
}  // namespace testing
}  // namespace pivotta
