// The unit scan: every motion-control unit in Bluetooth range as one scan row
// per unit, modules of a rig included, for the unit tiles.
//
// scan_units asks the backend (the device library's real backend, whose scan
// holds the radio road below, or the simulator, whose scan holds its own wait);
// scan_job is the body of the window's scan worker and answers with exactly
// one scan_done. rows_of_rigs and rows_of_seen build the rows of the two roads
// of the real backend: the library's scan, which gives every unit of every rig,
// and its public discovery, one entry per rig, the fallback when the first
// road fails.
//
// Threads: the scan worker; nothing here keeps state. Time: the backend's waits.
#pragma once

#include <vector>

#include "app/core/bridge.h"
#include "app/core/scan_row.h"
#include "app/core/unit_device.h"
#include "daderuvid/api/connect.h"
#include "daderuvid/devices/rig.h"

namespace pivotta {

// The scan length of the window's SCAN and of the scan on launch, seconds.
inline constexpr double SCAN_SECONDS = 8.0;

// The backend's rows after scanning `seconds`; blocks for the whole scan and
// lets the backend's failure through.
ScanRows scan_units(UnitBackend& backend, double seconds);

// Runs scan_units(backend, SCAN_SECONDS) and emits one scan_done: the rows and
// "" on success, no rows and the failure's describe_error wording on any
// failure. Never throws.
void scan_job(UnitBackend& backend, BridgeSink& bridge) noexcept;

// One row per unit of the rigs, in the rigs' order (group = the rig's index),
// each rig's master first and then its modules in the rig's order. A field that
// cannot be read takes its default ("?" for name, mac, id and master_id; empty
// for signal, firmware and the tilt flag, which gives a head the role "?").
ScanRows rows_of_rigs(const std::vector<daderuvid::Rig>& rigs);

// One row per entry of the public discovery, in its order: no firmware, role
// "?", every row a master of its own rig.
ScanRows rows_of_seen(const std::vector<daderuvid::Seen>& seen);

}  // namespace pivotta
