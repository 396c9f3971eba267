// Gear: the units the user has, as one model the window and the tabs read. It
// owns the unit tables, the unit store, the links, the scan and the connect
// queue, relinks a pair as one rig, takes the links' outcomes and reports, and
// rebuilds the logical axes; it announces what changed, and the YOUR GEAR box,
// the status strip and the tabs are its views. The decisions are the pure
// functions of unit_queries, link_events and axis_assignment.
//
// One class, sources by concern: gear.cpp (construction, the hub, reads, the
// store, STOP's and closing's part), gear_scan.cpp (scanning, ticks, names and
// roles, the head offer), gear_connect.cpp (CONNECT and its queue, relinking,
// the links' outcomes, DISCONNECT ALL), gear_axes.cpp (the axis rebuild and
// what each link is told, status reports, the tilt-limits note).
//
// GUI thread only; the links and the scan's worker report through the hub,
// queued. Time: the Deps' clock (the launch scan's window) and scheduler (the
// launch scan's repeats, CONNECT after a scan).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QObject>

#include "app/core/seam_ref.h"
#include "app/core/clock.h"
#include "app/core/log_fn.h"
#include "app/core/prefs.h"
#include "app/core/services.h"
#include "app/core/status_report.h"
#include "app/core/unit_store.h"
#include "app/units/axis_assignment.h"
#include "app/units/unit_queries.h"
#include "app/units/unit_tables.h"

namespace pivotta {

class AskGuard;
class QtBridge;
class RigPlanner;
class TraceFolder;
class WorkerSet;

class Gear final : public QObject {
  Q_OBJECT

 public:
  struct Deps {
    std::shared_ptr<UnitBackend> backend;  // none: SCAN does nothing
    LinkFactory make_link;                 // none: CONNECT logs "this build has no unit links"
    std::shared_ptr<QtBridge> bridge;      // the links report through it; the gear hears its unit signals
    ClockRef clock;
    Scheduler& scheduler;                  // the launch scan's repeats, CONNECT after a scan
    WorkerSet* workers = nullptr;          // the scan's worker; none: the scan runs here
    AskGuard& asking;                      // the relink and explain questions, the head offer
    Prefs& prefs;                          // "link_rig", "link_explained", "mute_beeps", "auto_scan", "out_folder"
    std::function<void()> save_settings;   // the window's one settings save
    LogFn log;
    std::function<bool()> busy;            // something drives the units now
    UnitStore store;                       // moved in, as the window loaded it
  };

  explicit Gear(Deps deps);
  ~Gear() override;
  Gear(const Gear&) = delete;
  Gear& operator=(const Gear&) = delete;

  // Connects the hub's scan_done, linked, link_failed, unlinked and status;
  // once, after the tabs are built, so that a tab's own slot on one of these
  // signals runs before the gear's.
  void wire_hub();

  // ---- reads
  const UnitTables& tables() const { return tables_; }
  // The tables as the window's tests set up a scan's or a link's outcome in
  // them; the program changes them only through the gear's own acts.
  UnitTables& tables() { return tables_; }
  const UnitStore& store() const { return store_; }
  // The store as the window's tests set up a unit's record in it (and, until
  // they keep their records through the gear, the PRECISION TUNING and MOTION tabs).
  UnitStore& store() { return store_; }
  // The unit address and device axis serving a logical axis ("TURN", "PAN",
  // "TILT", "SLIDE") now; none when no connected unit gives it.
  std::optional<AxisPlace> axis_place(std::string_view logical) const;
  // The link and device axis that drive a logical axis now; none without either.
  std::optional<AxisLink> axis_link(std::string_view logical) const;
  // The logical axes in use, in the axis map's order.
  std::vector<std::pair<std::string, AxisPlace>> axis_places() const;
  std::set<std::string> axes_in_use() const;
  // Every unit link connected or connecting, in the order they were made (a
  // snapshot: a walk over it may add or drop a link on the way).
  std::vector<std::shared_ptr<ILink>> links() const;
  // The link of a connected unit; null when it has none.
  std::shared_ptr<ILink> link_of(const std::string& mac) const;
  // The connected links that can fire the camera's shutter, each rig once
  // through its head; a link asked to quit fires nothing more.
  std::vector<std::shared_ptr<ILink>> shutter_links() const;
  // Some unit or rig head is linked at all; some units are linked as one rig.
  bool any_linked() const;
  bool rig_linked() const;
  // The link of `mac` drives a linked rig.
  bool is_rig(const std::string& mac) const;
  // The heads connected now, on their own or in a rig, in unit-list order.
  std::vector<std::string> connected_heads() const;
  // The latest status report of a unit; an empty report when there is none.
  StatusReport status(const std::string& mac) const;
  // A unit's name as the log lines and refusals give it.
  std::string display(const std::string& mac) const;
  // A unit's stored role ("auto", "turntable", "pan", "tilt").
  std::string use_as(const std::string& mac) const;
  // The Precision Tuning profile of a device axis (a rig's axis in the entry of
  // the unit that owns it); an empty object when it was never tuned.
  Json axis_profile(const std::string& mac, const std::string& sdk) const;
  // A copy of the tuning a move of the units' own plans an axis with (on a
  // linked rig its "pose_k3" and "pose_lat" hold the rig's timing).
  Json motion_profile(const std::string& mac, const std::string& sdk) const;
  // Whose unit-store entry keeps an axis's tuning, and under which profile key.
  std::string profile_owner(const std::string& mac, const std::string& sdk) const;
  std::string profile_key(const std::string& mac, const std::string& sdk) const;
  // The folder the links write their move and tuning traces to: the trace
  // folder's answer, else the "out_folder" setting, else none (empty).
  std::string trace_dir() const;
  // The link box: units meant for one rig are linked at CONNECT (the setting
  // "link_rig", which the box shows and only the box's acts change).
  bool link_box() const { return d_.prefs.boolean("link_rig"); }
  // Which of SCAN, CONNECT and DISCONNECT ALL can be pressed, and SCAN's caption.
  UnitButtons unit_buttons(bool busy) const;
  // What a unit's tile in the YOUR GEAR list shows.
  TileView tile(const ScanRow& row, bool busy) const;

  // ---- acts: scanning, ticks, names and roles (gear_scan.cpp)
  // SCAN: one scan at a time on a worker; nothing without a backend.
  void scan();
  // The launch scan, once the window is up: its window closed now, its first
  // scan on the scheduler shortly.
  void plan_launch_scan();
  // The unit ticked or unticked in the list.
  void tick(const std::string& mac, bool on);
  // The user's own name for a unit as the name box gave it (trimmed and cut to
  // its length here; empty: back to its default name).
  void rename(const std::string& mac, const std::string& name);
  // A head's new role; a head that held the role gives it up or swaps.
  void set_use_as(const std::string& mac, const std::string& key);
  // Offers the connected heads not yet in role `want` (only those of `only`
  // when given) for `job`; true when the start that offers must end here: the
  // user gave one that role, or the answer came too late to act on (the head
  // went away, a run started or the window began to close meanwhile, which is
  // said in the log).
  bool offer_use_as(const std::string& want, const std::string& job,
                    const std::optional<std::vector<std::string>>& only);
  // The link box ticked or unticked by the user: the setting saved, a pair
  // connected on its own offered to be relinked, or the note that linked units
  // stay linked.
  void set_link_box(bool on);

  // ---- acts: connecting (gear_connect.cpp)
  // CONNECT: the relink offer, the unticked units let go, the rig plan
  // explained once, then the queue, one link connecting at a time.
  void connect_units();
  // DISCONNECT ALL: the queue dropped and every link asked to quit.
  void disconnect_all();
  // UNLINK TO TUNE: the link box unticked, every unit disconnected.
  void unlink_rig();
  // STOP's part: every link stopped, each on its own (a failure is logged and
  // spares the others).
  void stop_links();
  // Closing begins: nothing connects any more, outcomes only remove what they end.
  void begin_closing();
  // Closing: every link asked to quit, a connection under way given up.
  void quit_links();

  // ---- acts: the axes (gear_axes.cpp)
  // Who drives which logical axis, worked out anew from the links and roles;
  // the conflicts warned about, every link told its setup, then axes_changed.
  void rebuild_axes();
  // What each linked link is told, from the axes as they are: its labels,
  // tunings, name, tilt limits and trace folder.
  void send_link_setup();
  // The busy state changed: the axes rebuilt when a scan changed a linked
  // unit's row during a run that has ended now, else each link told its setup.
  void busy_changed();

  // ---- the store
  // The taught tilt reference of `owner`'s entry replaced by `record`
  // (written at the next save).
  void set_tilt_ref(const std::string& owner, const Json& record);
  // A finished tuning of device axis `sdk` of unit `mac` kept in its entry and
  // written at once, its link told to forget what it had learned of its lean;
  // whether the file was written (a failure is logged and kept for the next write).
  bool keep_tuning(const std::string& mac, const std::string& sdk, const Json& record);
  // The timing a MOTION run learned (unit -> device axis -> "pose_k3" /
  // "pose_lat" / "rig_k" / "rig_lat") merged into the tunings it belongs to
  // and written at once; whether the file was written.
  bool merge_learned(const Json& learned);
  // Writes the whole unit store now. A failure keeps the change for the next
  // write, is logged in red and is returned; none when the file was written.
  std::optional<OsError> save_store();
  // Whom trace_dir asks; null: the setting alone. Not owned.
  void set_trace_folder(SeamRef<const TraceFolder> folder) { trace_folder_ = std::move(folder); }

 signals:
  // A scan's result is in the list (or failed): the tiles are made anew.
  void units_listed();
  // What SCAN, CONNECT and DISCONNECT ALL can do may have changed.
  void buttons_changed();
  // A link was made or given up: the strip and the tiles show it connecting.
  void links_changed();
  // A rig member's charge came with its head's report.
  void member_status_changed(const std::string& mac);
  // A link's report is in the tables (its members' charges before it).
  void status_changed(const std::string& mac);
  // The logical axes were assigned anew and every link told.
  void axes_changed();
  // A link ended, before the gear forgets it (not while closing).
  void unlinked(const std::string& mac, const std::string& reason);
  // A link's end has been handled: its axes rebuilt and the queue gone on.
  void unlink_handled();
  // The link box changed (by the user or by UNLINK TO TUNE).
  void link_box_changed(bool on);

 private:
  // ---- scanning (gear_scan.cpp)
  void start_launch_scan();
  void on_scan_done(const ScanRows& units, const std::string& error);
  void launch_scan_next(const std::set<std::string>& found);
  // The scan role and name of every linked unit, in link order: what a scan
  // may change under the axes.
  std::vector<std::pair<std::string, std::string>> linked_rows_read() const;
  // Every listed unit gets its store entry here, and only here: every other
  // read of the store is const and gives a unit without one the answers of a
  // new entry.
  void admit(const ScanRows& rows);

  // ---- connecting and the links' outcomes (gear_connect.cpp)
  void connect_next();
  void on_linked(const std::string& mac, const Json& info);
  void on_link_failed(const std::string& mac, const std::string& error);
  void on_unlinked(const std::string& mac, const std::string& reason);
  // Once no link is quitting any more, the reconnection as one rig goes on with CONNECT.
  void finish_relink();
  std::string scan_role(const std::string& mac) const;
  // The tuning an axis of link `mac` moves with (a rig's member's own); none when absent.
  std::optional<Json> prof(const std::string& mac, const std::string& sdk) const;
  RigPlanner rig_planner() const;

  // ---- status reports and the tilt note (gear_axes.cpp)
  void on_status(const std::string& mac, const Json& payload);
  void note_tilt_limits();

  // `fn` on the GUI thread after `seconds`, unless the gear is gone by then.
  void later(double seconds, std::function<void()> fn);
  void log(const std::string& text, std::string_view colour = {}) const;

  Deps d_;
  UnitStore store_;
  UnitTables tables_;
  // Who drives which logical axis, as the last rebuild worked it out.
  AxisAssignment assignment_;
  SeamRef<const TraceFolder> trace_folder_;
  bool closing_ = false;
  bool relink_ok_ = false;              // CONNECT runs to finish a reconnection as one rig
  bool axes_stale_ = false;             // a scan changed a linked unit's row since the last rebuild
  ConflictsNoted conflicts_noted_;      // (unit, logical axis) conflicts already warned about
  std::set<std::string> limits_noted_;  // tilt heads whose limits were announced since a link ended
};

}  // namespace pivotta
