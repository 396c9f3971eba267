#pragma once
// What the PANORAMA, MOTION and FOCUS STACK tabs are built on in their tests:
// a real gear (no backend, no link factory) whose tables the bench fills with
// scripted links and the logical axes they serve, and small fakes for the
// rest of each tab's Deps that record what the tab told them (log lines,
// questions, busy refreshes, saves, jog releases, landing checks).
//
// A question can have something happen while it is open (`while_asked`), as a
// real box's event loop lets a run start meanwhile: the hook runs once, then
// the answer is given.
//
// GUI thread only, as the window. Time: the bench's virtual clock and manual
// scheduler (the test moves the clock on).
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/bridge.h"
#include "app/core/engine_factory.h"
#include "app/core/prefs.h"
#include "app/core/services.h"
#include "app/ui/seams/busy_state.h"
#include "app/ui/seams/jog_release.h"
#include "app/ui/seams/landing_check.h"
#include "app/ui/seams/run_tab_services.h"
#include "app/ui/motion/motion_panel.h"
#include "app/ui/panorama/pano_panel.h"
#include "app/ui/stack/stack_panel.h"
#include "app/ui/tilt/tilt_owner.h"
#include "app/units/ask_guard.h"
#include "app/units/gear.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/manual_scheduler.h"
#include "tests/support/app/scripted_link.h"

namespace pivotta::testing {

// Makes no camera engine: a test that needs one sets the plan's engine to "none".
class NoEngines final : public EngineFactory {
 public:
  std::unique_ptr<capture::CameraEngine> make(const EngineSetup& setup) override;
};

// The questions a tab asks, answered with `answer` (choose: `choice`); folder
// and file dialogs, menus and names are cancelled. `while_asked` runs once
// while the next question is open.
class AnsweringPrompter final : public Prompter {
 public:
  bool ask(const std::string& title, const std::string& text) override;
  std::optional<std::size_t> choose(const std::string& title, const std::string& text,
                                    const std::vector<std::string>& options) override;
  std::optional<std::filesystem::path> folder(const std::string&, const std::filesystem::path&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> file(const std::string&, const std::filesystem::path&,
                                            const std::string&) override {
    return std::nullopt;
  }
  void notice(const std::string& /*title*/, const std::string& text) override { notices.push_back(text); }
  std::optional<std::size_t> menu(const std::vector<std::string>&, ScreenPoint) override { return std::nullopt; }
  std::optional<std::string> ask_name(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }

  std::vector<std::string> asked;  // the texts of ask() and choose()
  std::vector<std::string> notices;
  bool answer = true;
  std::optional<std::size_t> choice;
  std::function<void()> while_asked;
};

class RecordingBusy final : public BusyState {
 public:
  bool busy() const override { return is_busy; }
  void refresh() override { ++refreshes; }
  bool is_busy = false;
  int refreshes = 0;
};

class CountingJog final : public JogRelease {
 public:
  void release_jog() override { ++released; }
  int released = 0;
};

class CountingLandings final : public LandingCheck {
 public:
  void check_landings() override { ++landings; }
  int landings = 0;
};

// The tilt reference, answered from its fields (a band or a map no unit state gives).
class FakeTilt final : public TiltOwner {
 public:
  Json tilt_ref() const override { return ref; }
  std::optional<double> tilt_raw() const override { return raw; }
  std::string tilt_ref_text(bool /*short_form*/ = false) const override { return ref_text; }
  double pano_focal() const override { return focal; }
  void set_tilt_ref(const std::string& key) override { taught.push_back(key); }
  bool clear_tilt_ref() override {
    taught.push_back("clear");
    return true;
  }
  std::optional<PitchBand> tilt_pitch_limits() const override { return band; }
  void open_tilt_limits() override { ++opened; }
  Json ref_for(const std::string& /*mac*/) const override { return ref; }
  std::optional<PitchMap> tilt_map() const override { return map; }

  Json ref = Json::object();
  std::optional<double> raw;
  std::optional<PitchBand> band;
  std::string ref_text;
  double focal = 0.0;
  std::optional<PitchMap> map;
  std::vector<std::string> taught;
  int opened = 0;
};

class PanelBench {
 public:
  PanelBench();
  PanelBench(const PanelBench&) = delete;
  PanelBench& operator=(const PanelBench&) = delete;

  // ---- each tab's Deps over the bench, and what every run tab's starts with
  RunTabServices services();
  PanoPanel::Deps pano_deps();
  MotionPanel::Deps motion_deps();
  StackPanel::Deps stack_deps();

  // ---- the units in the gear's tables
  // A scripted unit on `axis` (device axis `sdk`), its address "02:5A:11:00:0A:" + `tail`.
  std::shared_ptr<ScriptedLink> add_unit(const std::string& axis, const std::string& sdk, const std::string& tail);
  // `link` (under its own address) as the unit serving `axis` with device axis `sdk`.
  void add_link(const std::string& axis, const std::string& sdk, std::shared_ptr<ILink> link);
  // Logical axis `axis` served by `place` (replacing what served it), or no longer served.
  void set_axis(const std::string& axis, const AxisPlace& place);
  void drop_axis(const std::string& axis);
  // The connected links, in link order (replacing those there were).
  void set_links(const std::vector<std::pair<std::string, std::shared_ptr<ILink>>>& links);
  // A unit's latest report, as the gear keeps it; every report gone.
  void report(const std::string& mac, const Json& status);
  void clear_reports();
  // No unit, no axis and no report any longer.
  void drop_units();

  // ---- the parts
  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
  std::shared_ptr<ManualScheduler> scheduler_ = std::make_shared<ManualScheduler>(clock_);
  std::shared_ptr<QtBridge> bridge_ = std::make_shared<QtBridge>();
  Prefs prefs_;
  AnsweringPrompter prompter;
  RecordingBusy busy_state;
  CountingJog jog;
  CountingLandings landing;
  FakeTilt tilt;
  NoEngines engines_;
  WorkerSet* workers_ = nullptr;  // read as a tab is built
  // The tabs' and the gear's questions, over the prompter: busy as the busy
  // state says, closing as `closing` says, the folders the window's
  // activities use as `in_use` says; its lines go into `lines`.
  bool closing = false;
  std::vector<FolderUse> in_use;
  AskGuard asking{AskGuard::Deps{
      .prompter = prompter,
      .scheduler = *scheduler_,
      .busy = [this] { return busy_state.busy(); },
      .closing = [this] { return closing; },
      .log = [this](const std::string& text, const std::string& colour) { lines.emplace_back(text, colour); },
      .folders_in_use = [this] { return in_use; },
  }};
  // How each unit the bench adds is named (its alias in the gear's store).
  std::function<std::string(const std::string&)> display = [](const std::string& mac) { return mac; };

  // ---- what the tab told the bench
  std::vector<std::pair<std::string, std::string>> lines;  // (text, colour)
  int saved = 0;                                           // settings saves

  std::unique_ptr<Gear> gear_;
  Gear& gear() { return *gear_; }

  // The fakes' records under the names the cases read.
  std::vector<std::string>& asked = prompter.asked;
  bool& answer = prompter.answer;
  bool& is_busy = busy_state.is_busy;
  int& busy_ui = busy_state.refreshes;
  int& released = jog.released;
  int& landings = landing.landings;

 private:
  void name(const std::string& mac);
  // The log and the settings save every Deps gets: into `lines`, counted in `saved`.
  LogFn record_line();
  std::function<void()> count_save();
};

}  // namespace pivotta::testing
