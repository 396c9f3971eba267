// The MOTION tab's key editor without its widgets: the key list and the
// selected key, the rows of the key list and the values, modes and enabled
// states of the three key fields, undo of key edits, keys set from the rig and
// the readings that set them, deleting keys, keeping keys in step with the
// positions stored or cleared on the CONTROL tab, and the playhead (its
// readout, letting go of it, following it with the rig and running it along
// with a move that plays in real time).
//
// The tab implements KeyEditorHost and builds the widgets: it hands the user's
// edits to the editor's operations and, when the editor says a part of its view
// changed (KeyEditorHost::show), copies that part into the widgets with their
// signals blocked, so that only the user's own edits reach the operations. The
// curve graph is given the editor's own key list (shared_keys) and edits it in
// place.
//
// Readings: each request to read the axes gets an id that travels in the
// reading's "_rt" member, and the request keeps what it was for (its purpose,
// the links' connection markers when it was asked, the in-between time, the
// key index and the slot it stored). A reading is applied under its own
// request; one without a known id is dropped.
//
// Threads: GUI thread only, like the host; readings arrive there queued from
// the "keypos" worker. Time: the undo burst window, the repeat window of stored
// positions and the playback tick read the injected Clock's monotonic now();
// a play start is a time of that same clock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/core/values.h"
#include "app/keyframes/motion_key.h"

namespace pivotta {

// A logical axis the MOTION tab moves: the address of the unit (or rig head)
// that drives it and the device axis on that unit.
struct MovedAxis {
  std::string axis;
  std::string mac;
  std::string sdk;

  friend bool operator==(const MovedAxis&, const MovedAxis&) = default;
};
using MovedAxes = std::vector<MovedAxis>;

// The connected links by unit address, with each link's connection marker.
using LinkSessions = std::map<std::string, std::string>;

// The unit job that clears pose slots on one unit: its device axis and the
// slots, cleared from the highest down.
struct SlotsJob {
  std::string sdk;
  std::vector<std::int64_t> clear;

  friend bool operator==(const SlotsJob&, const SlotsJob&) = default;
};

// The parts of the editor's view, for KeyEditorHost::show.
enum KeyView : unsigned {
  VIEW_LIST = 1u << 0,      // rows() and the current row (sel)
  VIEW_FIELDS = 1u << 1,    // fields()
  VIEW_GRAPH = 1u << 2,     // the graph's keys, axes, selection and clock; a repaint
  VIEW_PLAYHEAD = 1u << 3,  // playhead(), without a signal of the graph
  VIEW_READOUT = 1u << 4,   // readout()
  VIEW_UNDO = 1u << 5,      // undo_enabled()
};

// What the editor needs of the MOTION tab and, through it, of the window.
class KeyEditorHost {
 public:
  virtual ~KeyEditorHost() = default;

  // The axes the tab moves, asked afresh by each operation.
  virtual MovedAxes axes() const = 0;
  // The window's links by unit address.
  virtual LinkSessions links() const = 0;
  // The window is busy (any run, a tuning queue, a pending move-by).
  virtual bool busy() const = 0;
  // The tab holds a motion run (a move to the playhead included).
  virtual bool running() const = 0;
  // "Rig follows the playhead" is ticked.
  virtual bool follow_on() const = 0;
  // A line in the window's log.
  virtual void log(const std::string& text, std::string_view colour) = 0;
  // The tab's state line; the text replaces the line whole.
  virtual void set_state(const std::string& text) = 0;
  // Seconds of the shoot per second of the move in the time-lapse modes; none
  // otherwise.
  virtual std::optional<double> clock_scale() const = 0;
  // The Frames value.
  virtual std::int64_t frames() const = 0;
  // Brings keys set on an earlier connection into the present turn count.
  virtual void adopt_keys() = 0;
  // Copies the tab's settings, the keys included, into the settings map.
  virtual void save_prefs() = 0;
  // The tab's plan line, checks and buttons.
  virtual void refresh() = 0;
  // Logs `what` with where each axis goes, then starts a goto run to `pose`.
  virtual void start_goto(const std::string& what, const AxisValues& pose) = 0;
  // Queues `job` under `label` on the link of `mac`; nothing waits for it.
  virtual void submit(const std::string& mac, const std::string& label, const SlotsJob& job) = 0;
  // Starts the "keypos" worker: reads every axis of `links`, then, when `slot`
  // is given and `store` is set, stores the pose there on every unit, and
  // delivers one reading record tagged with `request_id` to on_pos.
  virtual void start_collect(const MovedAxes& links, std::optional<std::int64_t> slot, bool store,
                             std::int64_t request_id) = 0;
  // The parts of the view (KeyView bits) that changed.
  virtual void show(unsigned parts) = 0;
};

// The three key fields as the tab shows them.
struct KeyFields {
  double time = 0.0;         // seconds, or seconds of the shoot in clock mode
  bool clock = false;        // the time field shows h:mm:ss
  std::string unit = "s";    // beside the time field
  std::string time_tip;      // the time field's tooltip
  std::size_t interp = 0;    // the curve selector's row (INTERP)
  int weight = 40;           // the ease slider, 5 to 95
  std::string weight_text = "40 %";
  bool time_enabled = false;
  bool interp_enabled = false;
  bool weight_enabled = false;

  friend bool operator==(const KeyFields&, const KeyFields&) = default;
};

// One key's part of an undo step.
struct UndoEntry {
  double t = 0.0;
  std::string interp;
  double w = 0.0;

  friend bool operator==(const UndoEntry&, const UndoEntry&) = default;
};
using UndoSnapshot = std::vector<UndoEntry>;

// A reading asked for and not yet applied.
struct KeyRequest {
  std::int64_t id = 0;
  std::string purpose;                // "start", "end", "add", "insert", "update" or "pstore"
  AxisTexts sess;                     // the links' markers when it was asked
  std::optional<double> insert_t;     // an in-between key's time
  std::optional<std::size_t> index;   // the key it was asked for
  std::optional<std::int64_t> slot;   // the slot it stores (or, for "pstore", that was stored)
};

inline constexpr std::size_t UNDO_DEPTH = 50;
inline constexpr double UNDO_BURST_S = 1.5;
inline constexpr double P_REPEAT_S = 3.0;
inline constexpr double KEY_GAP_S = 0.1;
inline constexpr double KEY_T_MAX = 1e9;
inline constexpr double END_STEP_S = 10.0;

class KeyEditor {
 public:
  // `keys` as restored from the settings (restore_keys); the first is selected.
  KeyEditor(KeyEditorHost& host, ClockRef clock, MotionKeys keys = {});

  KeyEditor(const KeyEditor&) = delete;
  KeyEditor& operator=(const KeyEditor&) = delete;

  // ---- state
  const MotionKeys& keys() const noexcept { return keys_; }
  // For the tab's own changes of the keys (turn counts, stretch, stamps a run
  // reports); it rebuilds the list afterwards.
  MotionKeys& keys() noexcept { return keys_; }
  // The list the curve graph edits in place; it lives as long as the editor.
  MotionKeys* shared_keys() noexcept { return &keys_; }
  int sel() const noexcept { return sel_; }
  const std::vector<KeyRequest>& requests() const noexcept { return requests_; }
  int pstore_idx() const noexcept { return pstore_idx_; }
  const std::vector<UndoSnapshot>& undo_stack() const noexcept { return undo_stack_; }
  bool undo_enabled() const noexcept { return !undo_stack_.empty(); }
  std::optional<double> follow_t() const noexcept { return follow_t_; }

  // ---- view
  const std::vector<std::string>& rows() const noexcept { return rows_; }
  const KeyFields& fields() const noexcept { return fields_; }
  const std::string& readout() const noexcept { return readout_; }
  // The axes the graph shows and its clock factor.
  const std::vector<std::string>& graph_axes() const noexcept { return graph_axes_; }
  std::optional<double> graph_clock() const noexcept { return graph_clock_; }
  double playhead() const noexcept { return playhead_; }

  // ---- key list and key fields
  // Sorts the keys, writes the rows, repairs the selection, then show_key().
  void rebuild_list();
  // The selected key into the fields, the graph's data, the playhead kept
  // inside the move, then the host's refresh().
  void show_key();
  void on_row(int row);
  void on_graph_select(int index);
  void on_graph_changed();
  // `value` as the time field shows it (seconds of the shoot in clock mode).
  void on_key_time(double value);
  // `interp`: the curve selector's item data.
  void on_interp(std::string_view interp);
  void on_weight(int value);

  // ---- undo
  UndoSnapshot snapshot() const;
  void push_undo(bool burst = false);
  void undo();
  void forget_undo();

  // ---- keys from the rig
  void on_set_start();
  void on_set_end();
  void on_add();
  void on_update();
  // "start", "end", "add", "insert" or "update".
  void read_positions(std::string_view purpose);
  // A reading record from the "keypos" worker.
  void on_pos(const Json& pos);

  // ---- deleting, stored and cleared positions
  void on_delete();
  void clear_slots(const std::vector<std::int64_t>& slots);
  // A unit confirmed a store in `slot` made on the CONTROL tab.
  void p_stored(std::int64_t slot);
  // `slot` (every slot for none) was cleared on the CONTROL tab.
  void p_cleared(std::optional<std::int64_t> slot);

  // ---- playhead
  // The playhead moved to `t` (seconds of the move): the readout.
  void on_playhead(double t);
  void on_playhead_released(double t);
  void follow(double t);
  // The rig starts to play the move at `start` (this clock's now()), with key
  // times stretched by `scale` (a continuous time-lapse plays them in shoot
  // time); none when no move plays.
  void set_play_start(std::optional<double> start, double scale = 1.0);
  // The 50 ms playback tick.
  void tick_playhead();
  // The follow waiting for the run to end, taken (and cleared).
  std::optional<double> take_follow();

 private:
  bool selected() const noexcept;
  MovedAxes link_map(const MovedAxes& axes, const LinkSessions& links) const;
  void apply_reading(const KeyRequest& req, const AxisValues& vals, const Json& rt);
  void apply_insert(const KeyRequest& req, const AxisValues& vals, const AxisTexts& sess);
  void write_readout(double t);

  KeyEditorHost& host_;
  ClockRef clock_;
  MotionKeys keys_;
  int sel_ = -1;

  std::vector<KeyRequest> requests_;
  std::int64_t next_id_ = 0;
  int pstore_idx_ = -1;
  std::map<std::int64_t, double> p_recent_;
  std::vector<UndoSnapshot> undo_stack_;
  std::optional<double> undo_at_;  // none: the next burst edit records a step of its own
  std::optional<double> insert_t_;
  std::optional<double> follow_t_;
  std::optional<double> play_start_;
  double play_scale_ = 1.0;

  std::vector<std::string> rows_;
  KeyFields fields_;
  std::string readout_;
  std::vector<std::string> graph_axes_;
  std::optional<double> graph_clock_;
  double playhead_ = 0.0;
};

}  // namespace pivotta
