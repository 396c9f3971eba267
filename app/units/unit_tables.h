#pragma once
// The window's tables of units, all keyed by a unit's address (its MAC text,
// "D2:4F:86:3A:C1:5B"): the rows of the last scan, the ticked units, the unit
// links and what each reported, the linked rigs asked for, the connect queue and
// the logical axes in use. Maps keep the order their keys were added in, as the
// log lines and the rig plans that walk them expect.
//
// A plain record of the GUI thread: the window and its panels read and change it
// there and nowhere else; the links it holds are thread-safe themselves. No time
// is read.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/scan_row.h"
#include "app/core/status_report.h"
#include "app/core/values.h"

namespace pivotta {

class ILink;

// A map by unit address (or by logical axis) in the order its keys were added.
template <class V>
using ByKey = nlohmann::ordered_map<std::string, V>;

// The members a rig head was asked to link with: the slider, and the tilt head
// when one joined.
struct RigMembers {
  std::string slide;
  std::optional<std::string> tilt;

  friend bool operator==(const RigMembers&, const RigMembers&) = default;
};

// Where a logical axis is driven: a unit's address and its device axis name.
struct AxisPlace {
  std::string mac;
  std::string sdk;

  friend bool operator==(const AxisPlace&, const AxisPlace&) = default;
};

// A logical axis's link and device axis, as a tab drives it.
struct AxisLink {
  std::shared_ptr<ILink> link;
  std::string sdk;
};

struct UnitTables {
  ScanRows units;                                 // the last scan, in scan order
  std::set<std::string> checked;                  // the ticked units
  ByKey<std::shared_ptr<ILink>> links;            // every unit or rig head connected or connecting
  ByKey<Json> link_info;                          // what each link reported when it connected
  ByKey<StatusReport> link_status;                // each link's latest status report
  ByKey<RigMembers> rig_links;                    // the linked rigs asked for, by head
  bool relink = false;                            // a reconnection as one rig is under way
  std::vector<std::string> connect_queue;         // units still to connect, one after another
  bool scanning = false;                          // a scan is running
  ByKey<AxisPlace> axis_map;                      // logical axis ("TURN", "PAN", "TILT", "SLIDE") in use
  // CONNECT and the scan
  bool connect_after_scan = false;                // CONNECT was pressed while a scan ran
  double auto_scan_until = 0.0;                   // the end of the launch scan's window; 0: none

  // The link and device axis of a logical axis now; none when the axis is not
  // in use or its unit's link is gone.
  std::optional<AxisLink> axis_link(std::string_view logical) const;
  // No unit waits to connect and no reconnection is under way: what is left of
  // a connect pass starts nothing more (the window does this first when it closes).
  void drop_pending_connects();
};

}  // namespace pivotta
