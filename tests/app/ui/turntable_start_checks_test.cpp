// START on the TURNTABLE tab, driven through its button on a window whose units
// were scanned and connected through SCAN and CONNECT on the scripted backend
// and served by the stepped simulator's units: every refusal START finds is
// logged, the ring limits included when no turntable is set yet.
#include "tests/support/app/scripted_link.h"  // before Qt: its members are named like Qt's macros

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/core/json_file.h"
#include "app/core/paths.h"
#include "app/ui/no_scroll.h"
#include "app/ui/turntable_page.h"
#include "tests/app/sim/sim_fixture.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/support/app/by_text.h"
#include "tests/support/app/worker_join.h"
#include "tests/support/app/scripted_backend.h"
#include "tests/support/app/log_texts.h"

namespace pivotta::testing {
namespace {

ScanRow sim_row(const std::string& mac, const std::string& role) {
  return ScanRow{.name = "ZudaREZ V2",
                 .mac = mac,
                 .id = mac.substr(mac.size() - 5),
                 .signal = -50,
                 .firmware = "sim",
                 .role = role,
                 .is_master = true,
                 .master_id = mac.substr(mac.size() - 5)};
}

// What a unit link reports once linked to a unit on its own.
Json single(const char* sdk, const char* natural, const char* axis) {
  return Json{{"axes", {{sdk, natural}}}, {"sdk_axes", {axis}}, {"firmware", "sim"}, {"layout", "?"},
              {"modules", Json::array()}, {"rig", false}, {"rig_tilt", false}};
}

class TurntableStartChecks : public ShellTest {
 protected:
  TurntableStartChecks() {
    auto link = std::make_shared<ScriptedLink>(sim.clock());
    link->script([&](LinkScript& s) {
      s.mac = TILT_MAC;
      s.epoch = "sim.1";
    });
    link->serve(sim.connect(TILT_MAC));
    tilt_link = link;
    sim.clock()->on_advance([this](double now) {
      sim.backend().step_to(now);
      tilt_link->catch_up();
    });
  }
  ~TurntableStartChecks() override { sim.clock()->on_advance({}); }

  // The window with one head scanned as Tilt and connected through CONNECT.
  std::unique_ptr<MainWindow> open_with_tilt_head() {
    std::filesystem::create_directories(paths.prefs_file.parent_path());
    EXPECT_FALSE(save_json(paths.prefs_file, Json{{"link_rig", false}, {"auto_scan", false}}).has_value());
    Services s = services();
    s.clock = sim.clock();
    s.scheduler = scheduler = std::make_shared<ManualScheduler>(sim.clock());
    s.backend = backend;
    s.make_link = [this](const Json&, const std::string& display, std::shared_ptr<BridgeSink> hub) {
      tilt_link->script([&](LinkScript& sc) { sc.display = display; });
      tilt_link->attach(std::move(hub));
      return std::static_pointer_cast<ILink>(tilt_link);
    };
    auto w = std::make_unique<MainWindow>(std::move(s));
    w->resize(1280, 800);
    scheduler->run_due();
    backend->scan_gives({sim_row(TILT_MAC, "tilt")});
    by_text(w.get(), "SCAN")->click();
    settle_workers(*workers);
    EXPECT_FALSE(MainWindowProbe::tables(*w).scanning);
    scheduler->run_due();
    QCoreApplication::processEvents();
    by_text(w.get(), "CONNECT")->click();
    tilt_link->emit_linked(single("pan", "HEAD", "PAN"));
    QCoreApplication::processEvents();
    return w;
  }
  static std::vector<std::string> texts(MainWindow& w) { return log_texts(lines(w)); }

  SimStepped sim;
  std::shared_ptr<ScriptedLink> tilt_link;
  std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>(true);
};

TEST_F(TurntableStartChecks, WithoutATurntableTheRingLimitsAreStillReported) {
  const auto w = open_with_tilt_head();
  ASSERT_EQ(MainWindowProbe::tables(*w).axis_map.count("TILT"), 1U);
  ASSERT_EQ(MainWindowProbe::tables(*w).axis_map.count("TURN"), 0U);
  TurntablePage* t = w->findChild<TurntablePage*>();
  ASSERT_NE(t, nullptr);
  // Two rings that tilt the camera, with no tilt limits set on the head.
  t->sp_rings->setValue(2);
  t->sp_tilt->setValue(15.0);
  t->ed_out->setText(QString::fromStdString(path_to_utf8(tmp.path() / "out")));
  prompter->answer_choose(std::nullopt);  // the offer to use the head as Turntable is declined
  const std::size_t before = lines(*w).size();
  t->btn_start->click();
  EXPECT_EQ(prompter->log().count("choose"), 1U);
  const std::vector<std::string> all = texts(*w);
  const std::vector<std::string> logged(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  const std::vector<std::string> want = {
      "No turntable: on the CONTROL tab, set a ZudaREZ to 'Use as: Turntable' and connect it.",
      "Set the tilt limits first (CONTROL tab, TILT row): the rings tilt the camera. Or set Tilt per ring to 0."};
  EXPECT_EQ(logged, want);
  EXPECT_EQ(t->lb_run->text().toStdString(), want.front());
  w->close();
}

}  // namespace
}  // namespace pivotta::testing
