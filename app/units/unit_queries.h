#pragma once
// The questions every tab asks about the units, and the decisions of the unit
// list, as pure functions over the gear's tables and the unit store.
//
// They are the one place where the linked-rig rules are decided: a rig's slider
// axis is tuned as the slider's own, its tilt axis as the tilt head's one motor,
// and a tilt head in a rig reads the mirror of its own angle.
//
// GUI thread only, like the tables. Nothing here keeps state or reads time (the
// launch scan's decision is handed the clock's reading). Only entry() and the
// functions that take a non-const store may add a missing unit-store entry.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/scan_row.h"
#include "app/core/unit_store.h"
#include "app/core/values.h"
#include "app/units/unit_tables.h"

namespace pivotta {

// ---------------------------------------------------------------- lookups

// The unit's scan row; a stand-by row (the address, and the address's last five
// characters as its id, no name) when the last scan did not list it.
ScanRow unit_row(const UnitTables& t, std::string_view mac);
// The unit's row in the list, or null when the last scan did not list it (valid
// until the list changes).
const ScanRow* scan_row(const UnitTables& t, std::string_view mac);
// The label and id a unit shows without a name of its own: "Pan ZudaREZ 00:A1".
std::string default_name(const ScanRow& row);
// The user's name for the unit, blanks trimmed; empty without one.
std::string alias_of(const UnitStore& store, std::string_view mac);
// The name to show: the alias, else the role label and the short id.
std::string display_name(const UnitTables& t, const UnitStore& store, std::string_view mac);
std::vector<std::string> display_names(const UnitTables& t, const UnitStore& store,
                                       const std::vector<std::string>& macs);
// The unit's stored role ("auto" when the entry has none of the role keys).
std::string use_as_of(const UnitStore& store, std::string_view mac);
// The label of a role key; the key itself when it is not one.
std::string use_as_label(std::string_view key);
// Texts joined by ", ", and the last by " and ".
std::string join_names(const std::vector<std::string>& names, std::string_view sep = ", ");
std::string join_and(const std::vector<std::string>& names);

// The members of a rig in their order: the slider, then the tilt head (absent ones left out).
std::vector<std::string> rig_member_list(const RigMembers& rig);
// Every member of every rig (the heads are not members).
std::set<std::string> rig_member_set(const ByKey<RigMembers>& rigs);
// Every slider and tilt head linked through a rig head (the heads not included).
std::set<std::string> rig_members(const UnitTables& t);
// The first rig head, in the order the rigs were made, that holds `mac` as a member.
std::optional<std::string> rig_head_of(const UnitTables& t, std::string_view mac);
// The unit whose tuning the device axis `sdk` of link `mac` uses, and its key there.
std::string prof_owner(const UnitTables& t, std::string_view mac, std::string_view sdk);
std::string prof_key(const UnitTables& t, std::string_view mac, std::string_view sdk);
// That tuning as stored (the store's own map), or null without one.
const Json* prof(const UnitTables& t, const UnitStore& store, std::string_view mac, std::string_view sdk);
// Whose entry keeps the tilt reference of link `mac`, and the sign that turns the
// link's readings into that head's own (-1.0 through a rig head with a tilt head).
std::pair<std::string, double> tilt_frame(const UnitTables& t, std::string_view mac);
// The tilt reference of link `mac`, in that link's frame (a copy).
Json ref_for(const UnitTables& t, const UnitStore& store, std::string_view mac);
// Whether link `mac` reported that it drives a linked rig.
bool is_rig(const UnitTables& t, std::string_view mac);
// The axis's tuning as the motion planner reads it: a rig plans with the timing
// learned while linked ("rig_k", "rig_lat"), never with the unit's own.
Json motion_prof(const UnitTables& t, const UnitStore& store, std::string_view mac, std::string_view sdk);
// The logical axis ("TURN", "PAN", "TILT", "SLIDE") that a unit's natural axis serves.
std::string logical_for(std::string_view natural, std::string_view use_as, std::string_view role);

// Some link has not reported that it is linked yet; some link was asked to quit.
bool any_link_pending(const UnitTables& t);
bool any_link_quitting(const UnitTables& t);
// The units met before: the addresses whose store entry is a table.
std::set<std::string> known_macs(const UnitStore& store);
// The heads of the list that are connected, alone or as a rig's module, in list order.
std::vector<std::string> connected_heads(const UnitTables& t);

// ---------------------------------------------------------------- the rig plan

// A pan head and a slider to link, by address; both none when there is no pair.
struct RigPair {
  std::optional<std::string> head;
  std::optional<std::string> slider;

  explicit operator bool() const { return head.has_value(); }
  friend bool operator==(const RigPair&, const RigPair&) = default;
};

// How the rig plan reads a unit's role ("auto", "turntable", "pan", "tilt"): the
// store's use_as_of, or the window's, which makes a missing store entry on the way.
using UseAsOf = std::function<std::string(const std::string& mac)>;

// A head that may lead a rig: not detected tilted, not used as tilt or turntable.
bool is_pan_candidate(const UseAsOf& use_as, const ScanRow& row);
// A head that joins a rig as its tilt: used as tilt, or detected tilted on "auto".
bool is_tilt_head(const UseAsOf& use_as, const ScanRow& row);
// The first slider of `rows` and their pan candidate (the first detected as pan,
// else the first); none without both.
RigPair rig_pair(const UseAsOf& use_as, const std::vector<const ScanRow*>& rows);
// The ticked masters of the list that have no link, in list order.
std::vector<const ScanRow*> free_ticked_rows(const UnitTables& t);
// The head and slider CONNECT links, among the free ticked units; none with the link box off.
RigPair rig_plan(const UnitTables& t, const UseAsOf& use_as, bool link_box);
// The tilt head to join the rig of `head`, among the free ticked units.
std::optional<std::string> rig_tilt_plan(const UnitTables& t, const UseAsOf& use_as, std::string_view head);
// A ticked tilt head connected on its own, beside `head`, in no rig.
std::optional<std::string> tilt_alone(const UnitTables& t, const UseAsOf& use_as, std::string_view head);
// Units ticked for linking that are connected on their own: the pair to link again.
RigPair separate_pair(const UnitTables& t, const UseAsOf& use_as, bool link_box);

// The same, reading the roles from the store.
bool is_pan_candidate(const UnitStore& store, const ScanRow& row);
bool is_tilt_head(const UnitStore& store, const ScanRow& row);
RigPair rig_pair(const UnitStore& store, const ScanRows& rows);
ScanRows free_ticked(const UnitTables& t);
RigPair rig_plan(const UnitTables& t, const UnitStore& store, bool link_box);
std::optional<std::string> rig_tilt_plan(const UnitTables& t, const UnitStore& store, std::string_view head);
std::optional<std::string> tilt_alone(const UnitTables& t, const UnitStore& store, std::string_view head);
RigPair separate_pair(const UnitTables& t, const UnitStore& store, bool link_box);

// ---------------------------------------------------------------- scanning

// A scan result merged into the list.
struct ScanMerge {
  ScanRows units;                  // the received rows, then those carried over
  std::set<std::string> checked;   // the ticks after the result
};
// Carries over the rows of `previous` the scan missed that have a link or, while
// the launch window is open, any of them; ticks every qualifying master on a
// first result (an empty previous list), the new ones while the launch window
// is open, none otherwise. Ticks are never taken away here.
ScanMerge merge_scan(const ScanRows& previous, const ScanRows& received, const UnitTables& t, bool window_open);

// What the launch scan does after a result.
struct LaunchNext {
  bool repeat = false;                 // scan again in 500 ms; the window stays open
  bool close = false;                  // the window closes
  std::vector<std::string> missing;    // known units not found, sorted by address (when closing)
};
// `until` is the window's deadline (0.0: closed), `now` the monotonic clock.
LaunchNext launch_scan_next(double until, double now, const std::set<std::string>& known,
                            const std::set<std::string>& found, bool links_empty);
// The amber line that ends a launch scan with units still missing; none when
// none is missing or nothing at all was found.
std::optional<std::string> launch_missing_line(const std::vector<std::string>& names, bool found_any);
// The line of a handled result: "Found 3 unit(s): ..." in teal, or the warning
// that nothing was found.
std::pair<std::string, std::string> found_line(const std::vector<std::string>& names);

// ---------------------------------------------------------------- the unit tiles

struct TileView {
  std::string title;
  std::string detail;
  bool enabled = true;
  bool tick = false;
  std::string chip;
  std::string colour;

  friend bool operator==(const TileView&, const TileView&) = default;
};
// The non-empty parts of a tile's detail line, in order.
std::vector<std::string> detail_parts(const std::vector<std::optional<std::string>>& parts);
TileView tile_view(const ScanRow& row, const UnitTables& t, const UnitStore& store, bool busy);

// ---------------------------------------------------------------- the unit buttons

struct ButtonState {
  bool has_backend = true;
  bool window_open = false;        // the launch window (`auto_scan_until` not 0.0)
  bool connect_after_scan = false;
  bool busy = false;               // a run, a tuning or a move-by
};
struct UnitButtons {
  bool scan = false;
  std::string scan_text = "SCAN";
  bool connect = false;
  bool disconnect = false;

  friend bool operator==(const UnitButtons&, const UnitButtons&) = default;
};
UnitButtons unit_buttons(const UnitTables& t, const ButtonState& s);

// ---------------------------------------------------------------- roles and the head offer

// The other listed heads a new role `key` of unit `mac` moves, and each one's new
// role: a head that held `key` takes `before` (two heads swap) or "auto". Nobody
// moves for "auto"; only heads take part.
std::vector<std::pair<std::string, std::string>> use_as_changes(const ScanRows& units, const UnitStore& store,
                                                                std::string_view mac, std::string_view before,
                                                                std::string_view key);

struct Offer {
  std::vector<std::string> heads;  // by address, in the order of the options
  std::string title;
  std::string text;
  std::vector<std::string> options;
};
// The question of the head offer; none when no connected head can take `want`.
std::optional<Offer> offer_options(const UnitTables& t, const UnitStore& store, std::string_view want,
                                   std::string_view job, const std::optional<std::set<std::string>>& only);

// ---------------------------------------------------------------- names

inline constexpr std::size_t ALIAS_MAX = 40;
// `text` with blanks trimmed, cut to its first `max` code points (never inside a
// character's UTF-8 bytes).
std::string trim_cut(std::string_view text, std::size_t max = ALIAS_MAX);
std::string trim_blanks(std::string_view text);

}  // namespace pivotta
