#pragma once
// A TabOwner for the tab panels' tests: it answers every question a panel asks
// of the window from the fields the test fills in, and records what the panel
// told it (log lines, questions, offers, saves). It is its own tilt reference
// (TiltOwner), answered from the same fields. The units are scripted links
// the test adds with the logical axis they serve; an axis whose unit has no
// link gives no AxisLink, as with the window.
//
// GUI thread only, as the window.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/bridge.h"
#include "app/core/engine_factory.h"
#include "app/core/prefs.h"
#include "app/core/unit_store.h"
#include "app/ui/jog_release.h"
#include "app/ui/landing_check.h"
#include "app/ui/tab_owner.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/manual_scheduler.h"
#include "tests/support/app/scripted_link.h"
#include "tests/support/app/scripted_prompter.h"

namespace pivotta::testing {

// Makes no camera engine: a test that needs one sets the plan's engine to "none".
class NoEngines final : public EngineFactory {
 public:
  std::unique_ptr<capture::CameraEngine> make(const EngineSetup& setup) override;
};

struct UseAsOffer {
  std::string want;
  std::string job;
  std::optional<std::vector<std::string>> only;
};

// It also stands in for the CONTROL tab's jog release and the PRECISION
// TUNING tab's landing check, counting the calls, once a test hands it to the
// panel (set_jog_release, set_landing_check).
class FakeTabOwner final : public TabOwner, public TiltOwner, public JogRelease, public LandingCheck {
 public:
  // ---- the units: scripted links and the logical axes they serve
  // A scripted unit on `axis` (device axis `sdk`), its address "02:5A:11:00:0A:" + `tail`.
  std::shared_ptr<ScriptedLink> add_unit(const std::string& axis, const std::string& sdk, const std::string& tail);
  // `link` (under its own address) as the unit serving `axis` with device axis `sdk`.
  void add_link(const std::string& axis, const std::string& sdk, std::shared_ptr<ILink> link);
  // Logical axis `axis` served by `place` (replacing what served it), or no longer served.
  void set_axis(const std::string& axis, const AxisPlace& place);
  void drop_axis(const std::string& axis);

  // ---- TabOwner
  void log(const std::string& msg, const std::string& colour) override { lines.emplace_back(msg, colour); }
  bool busy() const override { return is_busy; }
  void set_busy_ui() override { ++busy_ui; }
  Prefs& prefs() override { return prefs_; }
  std::optional<AxisLink> axis_link(std::string_view logical) const override;
  bool ask(const std::string& title, const std::string& text) override;
  std::optional<std::size_t> choose(const std::string& title, const std::string& text,
                                    const std::vector<std::string>& options) override;
  EngineFactory& engines() override { return engines_; }
  StatusReport unit_status(const std::string& mac) const override {
    return StatusReport::from_json(status.value(mac, Json::object()));
  }
  std::string unit_display(const std::string& mac) const override { return display(mac); }
  Json axis_profile(const std::string& mac, const std::string& sdk) const override;
  std::vector<std::shared_ptr<ILink>> card_links() const override { return cards; }
  std::shared_ptr<QtBridge> bridge() const override { return bridge_; }
  ClockRef clock() const override { return clock_; }
  void save_settings() override { ++saved; }
  std::optional<AxisPlace> axis_place(std::string_view logical) const override;
  bool any_linked() const override { return !places.empty(); }
  std::shared_ptr<ILink> link_of(const std::string& mac) const override;
  std::vector<std::string> connected_heads() const override { return heads; }
  Json unit_entry(const std::string& mac) const override;
  bool offer_use_as(const std::string& want, const std::string& job,
                    const std::optional<std::vector<std::string>>& only) override;
  TiltOwner& tilt() override { return *this; }
  std::vector<std::pair<std::string, AxisPlace>> axis_places() const override { return places; }
  std::vector<std::shared_ptr<ILink>> links() const override;
  bool is_rig(const std::string& mac) const override { return rigs.count(mac) != 0; }
  Json motion_profile(const std::string& mac, const std::string& sdk) const override { return axis_profile(mac, sdk); }
  std::string profile_owner(const std::string& mac, const std::string& /*sdk*/) const override { return mac; }
  std::string profile_key(const std::string& /*mac*/, const std::string& sdk) const override { return sdk; }
  UnitStore* unit_store() override { return &store; }
  bool save_units() override;
  std::string tilt_head_mac() const override { return tilt_mac; }
  WorkerSet* workers() const override { return workers_; }
  // On the owner's manual scheduler: the test moves its clock on to run it.
  void later(double seconds, std::function<void()> fn) override { scheduler_->after(seconds, std::move(fn)); }

  // PRECISION TUNING
  bool rig_linked() const override { return !rigs.empty(); }
  void unlink_rig() override { ++unlinked; }
  void rebuild_axes() override { ++axes_rebuilt; }
  std::string trace_dir() const override { return traces; }

  // ---- TiltOwner (ask() above answers the limits window too)
  Json tilt_ref() const override { return ref; }
  std::optional<double> tilt_raw() const override { return raw; }
  std::string tilt_ref_text(bool /*short_form*/ = false) const override { return ref_text; }
  double pano_focal() const override { return focal; }
  void set_tilt_ref(const std::string& key) override { taught.push_back(key); }
  std::optional<PitchBand> tilt_pitch_limits() const override { return band; }
  void open_tilt_limits() override { ++tilt_opened; }
  Json ref_for(const std::string& /*mac*/) const override { return ref; }
  std::optional<PitchMap> tilt_map() const override { return map; }

  // ---- what the CONTROL tab reads and asks
  // The tables from the fields below: every unit link (linked), the axes of
  // `places`, the reports of `status`.
  const UnitTables& unit_tables() const override;
  void on_stop() override { ++stops; }
  Scheduler& scheduler() override { return *scheduler_; }
  bool shift_held() const override { return shift; }
  std::optional<std::size_t> menu(const std::vector<std::string>& entries, ScreenPoint at) override;
  // ---- TabOwner: the TURNTABLE tab's
  Prompter& prompter() override;
  // The first candidate that is not blank (the window looks for the nearest existing folder).
  std::string start_dir(const std::vector<std::string>& candidates) const override;
  void show_page(QWidget* page) override { shown_pages.push_back(page); }

  // ---- JogRelease, LandingCheck
  void release_jog() override { ++released; }
  void check_landings() override { ++landings; }

  // ---- what the panel told the owner
  std::vector<std::pair<std::string, std::string>> lines;  // (text, colour)
  std::vector<std::string> asked;                          // the texts of ask()
  std::vector<UseAsOffer> offers;
  int busy_ui = 0;
  int released = 0;   // release_jog()
  int landings = 0;   // check_landings()
  int saved = 0;
  int tilt_opened = 0;
  int units_saved = 0;
  int unlinked = 0;
  int axes_rebuilt = 0;
  std::vector<std::string> taught;             // the keys of set_tilt_ref()
  int stops = 0;
  std::vector<std::vector<std::string>> menus;  // the entries of every menu()
  std::vector<QWidget*> shown_pages;

  // ---- what the owner answers
  bool is_busy = false;
  bool answer = true;                   // ask()
  std::optional<std::size_t> choice;    // choose()
  bool offer_taken = false;             // offer_use_as()
  std::optional<std::size_t> menu_choice;  // menu()
  bool shift = false;                      // shift_held()
  std::function<std::string(const std::string&)> display = [](const std::string& mac) { return mac; };
  std::vector<std::pair<std::string, AxisPlace>> places;                     // in the window's axis order
  std::vector<std::pair<std::string, std::shared_ptr<ILink>>> unit_links;   // (address, link), in link order
  std::vector<std::shared_ptr<ILink>> cards;
  std::vector<std::string> heads;
  std::set<std::string> rigs;
  Json status = Json::object();    // address -> latest status report
  Json profiles = Json::object();  // address -> device axis -> tuning record
  Json ref = Json::object();
  std::optional<double> raw;
  std::optional<PitchBand> band;
  std::string ref_text;
  double focal = 0.0;
  std::optional<PitchMap> map;
  std::string traces;
  std::string tilt_mac;
  // The folder dialogs and notices of prompter(): cancelled unless the test queues answers.
  std::shared_ptr<ScriptedPrompter> prompter_ = std::make_shared<ScriptedPrompter>();
  WorkerSet* workers_ = nullptr;
  Prefs prefs_;
  UnitStore store;
  NoEngines engines_;
  std::shared_ptr<QtBridge> bridge_ = std::make_shared<QtBridge>();
  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
  std::shared_ptr<ManualScheduler> scheduler_ = std::make_shared<ManualScheduler>(clock_);
  mutable UnitTables tables_;
};

}  // namespace pivotta::testing
