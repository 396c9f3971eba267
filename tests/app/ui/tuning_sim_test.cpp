// TUNE MY GEAR end to end on the simulator: the simulated pan head and slider,
// the real tuning job on links served by the simulator's units on a stepped
// virtual clock, the records in the unit-store file, the report and the list;
// then a precise move whose landings the advice holds against the new tuning.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include "app/jobs/goto_jobs.h"
#include "app/motion/axis_model.h"
#include "app/ui/tuning/tuning_panel.h"
#include "tests/app/sim/sim_fixture.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/app/ui/tuning_probe.h"
#include "tests/support/app/scripted_link.h"

namespace pivotta {

namespace testing {
namespace {

class TuningOnTheSimulator : public ShellTest {};

TEST_F(TuningOnTheSimulator, PanHeadAndSliderAreTunedStoredAndReported) {
  SimStepped sim;
  std::map<std::string, std::shared_ptr<ScriptedLink>> links;
  for (const std::string& mac : {PAN_MAC, SLIDER_MAC}) {
    auto link = std::make_shared<ScriptedLink>(sim.clock());
    link->script([&](LinkScript& s) { s.mac = mac; });
    link->serve(sim.connect(mac));
    links[mac] = link;
  }
  sim.clock()->on_advance([&](double now) {
    sim.backend().step_to(now);
    for (const auto& [mac, link] : links) link->catch_up();
  });

  auto w = make();
  scheduler->run_due();
  UnitTables& t = MainWindowProbe::tables(*w);
  for (const auto& [mac, link] : links) {
    t.links[mac] = link;
    t.link_info[mac] = Json{{"rig", false}};
  }
  // The window rebuilds its axis map from the axes each link reported.
  t.link_info[PAN_MAC]["axes"] = Json{{"pan", "PAN"}};
  t.link_info[SLIDER_MAC]["axes"] = Json{{"slide", "SLIDE"}};
  t.axis_map["PAN"] = AxisPlace{PAN_MAC, "pan"};
  t.axis_map["SLIDE"] = AxisPlace{SLIDER_MAC, "slide"};
  TuningPanel* tab = TuningReach::tab(*w);
  TuningReach::rebuild(*w);
  prompter->answer_ask(true);
  tab->chk_ends()->setChecked(false);
  tab->btn_tune()->click();

  // Each axis's job runs when the simulator's clock moves; its end goes to the
  // window as the link's job_done would bring it.
  for (const std::string& mac : {PAN_MAC, SLIDER_MAC}) {
    ScriptedLink& link = *links[mac];
    ASSERT_EQ(link.jobs().size(), 1u) << mac;
    sim.run(0.05);
    JobFuture future = link.jobs()[0].future;
    ASSERT_TRUE(future.done()) << mac;
    Json result;
    try {
      result = future.get();
    } catch (const std::exception& e) {
      result = Json{{"error", e.what()}};
    }
    ASSERT_FALSE(result.contains("error")) << result.dump();
    MainWindowProbe::bridge(*w).job_done(mac, "tune", result);
    QApplication::processEvents();
  }

  const Json stored = Json::parse(tmp.read(paths.units_file));
  EXPECT_EQ(stored[PAN_MAC]["profile"]["pan"]["logical"], "PAN");
  EXPECT_EQ(stored[SLIDER_MAC]["profile"]["slide"]["logical"], "SLIDE");
  const std::string report = tab->report().toStdString();
  EXPECT_NE(report.find("PAN  --  "), std::string::npos) << report;
  EXPECT_NE(report.find("\nSLIDE  --  "), std::string::npos) << report;
  EXPECT_NE(report.find("  Lands on a position within +/-"), std::string::npos) << report;
  EXPECT_NE(tab->checks().at("PAN")->text().indexOf("  --  tuned "), -1);
  EXPECT_NE(tab->checks().at("SLIDE")->text().indexOf("  --  tuned "), -1);
  EXPECT_EQ(tab->status().toStdString(), "All done. Every move now uses what was learned.");

  // A precise move by 5° afterwards: its landing lies within what the tuning
  // promised, so the advice stays silent.
  ScriptedLink& pan = *links[PAN_MAC];
  // The axis rebuild hands the new tuning to the link as its model.
  pan.script([&](LinkScript& s) { s.models["pan"] = std::make_shared<Model>("pan", stored[PAN_MAC]["profile"]["pan"]); });
  const double from = pan.last_pos("pan").value_or(0.0);
  (void)pan.submit("move by", [from](ILink& l, UnitDevice& dev) { return job_goto(l, dev, "pan", from + 5.0, true); });
  sim.run(0.05);
  std::vector<double> landed;
  for (const LinkCall& call : pan.calls("note_landing")) landed.push_back(call.args[1].get<double>());
  pan.script([&](LinkScript& s) { s.landings["pan"] = landed; });
  ASSERT_FALSE(landed.empty());
  const std::size_t before = lines(*w).size();
  TuningReach::check_landings(*w);
  EXPECT_EQ(lines(*w).size(), before) << lines(*w).back();
  sim.clock()->on_advance({});
}

}  // namespace
}  // namespace testing
}  // namespace pivotta
