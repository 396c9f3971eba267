#pragma once
// TabOwner: the one interface every tab panel calls
// on the main window. The window implements it; a panel's tests hand the panel
// the one test double of it. Every call is one the window must answer itself. A panel never reaches the window in any other way.
//
// GUI thread only: every call is made from a panel's handlers or builders. The
// links a panel gets are thread-safe themselves and may be handed to a run. No
// time is read here; the window's clock is part of its Services.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/clock.h"
#include "app/core/log_fn.h"
#include "app/core/values.h"
#include "app/tilt/capture_rings.h"
#include "app/ui/tilt_owner.h"
#include "app/units/unit_tables.h"

class QWidget;

namespace pivotta {

class EngineFactory;
class Prefs;
class Scheduler;
struct ScreenPoint;
class Prompter;
class QtBridge;
class UnitStore;
class WorkerSet;

class TabOwner {
 public:
  virtual ~TabOwner() = default;

  // One time-stamped line in the log view and the day's log file; `colour` is a
  // palette colour, empty for the default dim one.
  virtual void log(const std::string& msg, const std::string& colour = "") = 0;
  // Something that drives the units is running: no second job may start.
  virtual bool busy() const = 0;
  // Brings the controls of every page into line after something started or ended.
  virtual void set_busy_ui() = 0;
  // The settings every page reads and changes; the window saves them.
  virtual Prefs& prefs() = 0;
  // The link and device axis that drive a logical axis ("TURN", "PAN", "TILT",
  // "SLIDE") now; none when no connected unit gives it.
  virtual std::optional<AxisLink> axis_link(std::string_view logical) const = 0;
  // The OK / Cancel question; true for OK.
  virtual bool ask(const std::string& title, const std::string& text) = 0;
  // One button per option and Cancel: the option's position, none for Cancel.
  virtual std::optional<std::size_t> choose(const std::string& title, const std::string& text,
                                            const std::vector<std::string>& options) = 0;
  // Makes the camera engines of a run or a camera check.
  virtual EngineFactory& engines() = 0;

  // ---- what the run tabs read of the units and hand to their runs
  // The latest status report of a unit's link; an empty report when there is none.
  virtual StatusReport unit_status(const std::string& mac) const = 0;
  // A unit's name as the log lines and refusals give it.
  virtual std::string unit_display(const std::string& mac) const = 0;
  // The Precision Tuning profile of a device axis; an empty object when it was never tuned.
  virtual Json axis_profile(const std::string& mac, const std::string& sdk) const = 0;
  // The links of the connected units that can fire the camera's shutter.
  virtual std::vector<std::shared_ptr<ILink>> card_links() const = 0;
  // The signal hub: a run reports through it, a panel connects to its signals.
  virtual std::shared_ptr<QtBridge> bridge() const = 0;
  // The clock every run the window starts reads.
  virtual ClockRef clock() const = 0;
  // Writes the settings file now; a failure keeps the file as it was and says
  // so in the log.
  virtual void save_settings() = 0;

  // ---- what the PANORAMA tab reads of the units and the tilt limits
  // The unit address and device axis serving a logical axis now.
  virtual std::optional<AxisPlace> axis_place(std::string_view logical) const = 0;
  // Some unit or rig head is linked at all.
  virtual bool any_linked() const = 0;
  // The link of a connected unit; null when it has none.
  virtual std::shared_ptr<ILink> link_of(const std::string& mac) const = 0;
  // The ZudaREZ heads connected now, on their own or in a rig, in unit-list order.
  virtual std::vector<std::string> connected_heads() const = 0;
  // A unit's store entry (its "use_as" among the rest); empty when it has none.
  virtual Json unit_entry(const std::string& mac) const = 0;
  // Offers the connected heads not yet in role `want` (only those of `only`
  // when given) for `job`; true when the user gave one that role.
  virtual bool offer_use_as(const std::string& want, const std::string& job,
                            const std::optional<std::vector<std::string>>& only) = 0;
  // The tilt reference, its limits and the window that teaches them.
  virtual TiltOwner& tilt() = 0;
  // ---- what the MOTION tab reads of the gear and keeps of what a run learned
  // The logical axes in use, in the window's axis order: (axis, unit address and device axis).
  virtual std::vector<std::pair<std::string, AxisPlace>> axis_places() const = 0;
  // Every unit link connected or connecting, in the order they were made.
  virtual std::vector<std::shared_ptr<ILink>> links() const = 0;
  // The link of `mac` drives a linked rig.
  virtual bool is_rig(const std::string& mac) const = 0;
  // A copy of the tuning a move of the units' own plans an axis with (on a
  // linked rig its "pose_k3" and "pose_lat" hold the rig's timing).
  virtual Json motion_profile(const std::string& mac, const std::string& sdk) const = 0;
  // Whose unit-store entry keeps an axis's tuning, and under which profile key.
  virtual std::string profile_owner(const std::string& mac, const std::string& sdk) const = 0;
  virtual std::string profile_key(const std::string& mac, const std::string& sdk) const = 0;
  // The unit store the learned timing goes into.
  virtual UnitStore* unit_store() = 0;
  // Writes the unit store now (atomic; a failure keeps the old file, says so in
  // the log and answers false).
  virtual bool save_units() = 0;
  // The tilt head's own address in upper case; empty when no scanned unit is one.
  virtual std::string tilt_head_mac() const = 0;
  // The workers a tab's short jobs run on (reading the axes for a key).
  virtual WorkerSet* workers() const = 0;

  // ---- what the PRECISION TUNING tab asks of the window (its queue and CHECK RINGS)
  // Some units are linked as one rig now.
  virtual bool rig_linked() const = 0;
  // UNLINK TO TUNE's part in the window: the YOUR GEAR card's link box unticked
  // (the setting "link_rig" off while the card is not built), every unit disconnected.
  virtual void unlink_rig() = 0;
  // What depends on the logical axes and the tilt reference, brought into line
  // (after a tuning record is stored).
  virtual void rebuild_axes() = 0;
  // The folder the tuning traces go to; empty: none.
  virtual std::string trace_dir() const = 0;

  // ---- what the CONTROL tab reads of the units and asks of the window (and
  // rebuild_axes above, when the pad lock changed)
  // The units' tables as they stand, read only: the links connected or
  // connecting, what each reported, the latest status reports, the axis map.
  virtual const UnitTables& unit_tables() const = 0;
  // The one STOP: everything that moves halts (the rig panel's STOP and Esc).
  virtual void on_stop() = 0;
  // The scheduler the tab's repeating work runs on.
  virtual Scheduler& scheduler() = 0;
  // Shift is held down now.
  virtual bool shift_held() const = 0;
  // A small pop-up menu of `entries` at `at`; the chosen entry's position, none
  // when it is closed without a choice.
  virtual std::optional<std::size_t> menu(const std::vector<std::string>& entries, ScreenPoint at) = 0;
  // ---- what the TURNTABLE tab asks of the window
  // The folder dialogs and notices a tab opens itself.
  virtual Prompter& prompter() = 0;
  // Where a folder dialog opens: the nearest existing folder of the first of
  // `candidates` that gives one, else the platform's fallback.
  virtual std::string start_dir(const std::vector<std::string>& candidates) const = 0;
  // Brings a tab's page to the front.
  virtual void show_page(QWidget* page) = 0;

  // ---- the MOTION tab's delays
  // `fn` on the GUI thread after `seconds` on the owner's scheduler; never when
  // the owner is gone by then (a panel guards itself).
  virtual void later(double seconds, std::function<void()> fn) = 0;
};

// The owner's log, for the hub guard's lines.
inline LogFn hub_log(TabOwner& owner) {
  return [&owner](const std::string& text, const std::string& colour) { owner.log(text, colour); };
}

}  // namespace pivotta
