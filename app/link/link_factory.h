// The window's link factory: from a unit record (a scan row as JSON, with the
// "link_with" addresses the window adds to link a rig), a UnitLink over the
// backend, reporting to the given hub (kept alive by the link), with the
// stored-position routines and the worker set its start() runs on. The link
// is returned unstarted; the caller starts it.
//
// Any thread; the factory keeps no state of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/core/services.h"
#include "app/link/unit_link.h"

namespace pivotta {

struct LinkFactoryOptions {
  std::shared_ptr<UnitBackend> backend;
  ClockRef clock;
  std::shared_ptr<WorkerSet> workers;
  SlotRoutines routines;
};

// ValueError at once without a backend, a clock or a worker set.
LinkFactory link_factory(LinkFactoryOptions options);

// The scan row a unit record holds: its ten fields where they have the right
// type, the row's defaults elsewhere.
ScanRow scan_row_of(const Json& unit);
// The record's "link_with" entries as texts (numbers and other values written
// as JSON text); empty when it has none.
std::vector<std::string> link_with_of(const Json& unit);

}  // namespace pivotta
