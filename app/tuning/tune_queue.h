// The tuning queue's decisions and texts, apart from the window: what an entry
// is, which refusal TUNE MY GEAR gives when nothing is ticked, the question it
// asks before anything moves, the report's header, the options handed to each
// axis's tuning job, and how a finished "tune" job is read.
//
// Pure functions, safe on any thread; the report header reads time only from
// the seconds handed in.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/values.h"
#include "app/jobs/tuning.h"

namespace pivotta {

// One axis waiting to be tuned: its unit, device axis and logical axis.
struct TuneEntry {
  std::string mac;
  std::string sdk;
  std::string logical;
  friend bool operator==(const TuneEntry&, const TuneEntry&) = default;
};

// The tuning note of a list row: "  --  tuned 2026-12-16 20:26" from the
// record's "tuned" text (a "T" to a blank, cut to the minute), with
// " as PAN: RE-TUNE" when it was tuned as another logical axis than `logical`;
// empty for a record without a "tuned" text.
std::string tune_note(const Json& record, const std::string& logical);

// What the refusal of an empty to-do list depends on.
struct TuneRefusalFacts {
  bool rig_linked = false;  // a rig link exists
  bool any_enabled = false; // some box of the list can be ticked
  bool any_link = false;    // some unit is connected
};
// The one warning for "nothing ticked": the rig message while a rig is linked
// and no box can be ticked, else the no-unit message when nothing is
// connected, else the plea to tick one.
std::string tune_refusal(const TuneRefusalFacts& f);

// The question before a tuning: the axes to move as (logical axis, unit display
// name), in list order.
std::string tune_question(const std::vector<std::pair<std::string, std::string>>& axes);

// The first report line: "Precision Tuning -- 16 Dec 2026 20:26", local time of
// `wall` (Unix seconds).
std::string tune_report_header(double wall);

// The folder of the job's trace: the TURNTABLE tab's output field trimmed (none
// when the tab is not built), else the "out_folder" setting, else empty.
std::string tune_trace_dir(const std::optional<std::string>& out_field, const std::string& out_folder);

// The options of one axis's tuning job.
TuneOptions tune_options(bool slider_ends, double pan_range, const std::string& trace_dir);

// The failure text of a finished job: the "error" of a map result (any value
// under it written as text), or none for a result without one.
std::optional<std::string> tune_failure(const Json& result);

}  // namespace pivotta
