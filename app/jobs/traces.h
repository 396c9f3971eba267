// The two diagnostic CSV files that show what an axis did, reading by reading,
// and the settle watch whose readings a tuning trace holds.
//
// - Move trace: "move_trace_" + the local date ("%Y%m%d") + ".csv" in the trace
//   folder, one file per day shared by every unit link. Each traced move appends
//   one block: a row per reading row it collected, then a closing row ("end");
//   the header comes only when the file is new.
// - Tuning trace: "tuning_trace_" + the logical axis + "_" + the local date and
//   time ("%Y%m%d_%H%M%S") + ".csv", a new file per tuning run (one of the same
//   name is replaced), header first.
//
// Rows are collected in memory while the axis moves and written in one go
// afterwards through the CSV writer (UTF-8 without a byte-order mark, minimal
// quoting, CR LF). Writing a trace never throws and never reports: a folder or
// file that cannot be made or written ends the call quietly, and what was
// already written stays.
//
// Threads: the link thread of the job that writes. Appends of several links to
// one day's file are serialised by one process-wide lock per file, held from
// the test whether the file exists to its close, so the file gets one header
// and whole blocks. Time: names and stamps from the clock's wall time (local
// time for the names and the "move" column, seconds since 1970 UTC for "time");
// the settle watch paces itself on the mover's clock.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/core/csv.h"
#include "app/core/values.h"
#include "app/motion/mover.h"

namespace pivotta {

inline constexpr std::array<std::string_view, 13> MOVE_TRACE_COLUMNS{
    "move",  "axis",  "target", "aim", "side", "final", "error",
    "phase", "speed", "time",   "pos", "kind", "reason"};
inline constexpr std::array<std::string_view, 8> TUNING_TRACE_COLUMNS{"burst", "speed", "dir",    "phase",
                                                                      "t_s",   "pos",   "reason", "start_s"};

// What the settle watch saw: the position it ended on (none when no reading
// came) and every reading as (seconds since the watch began, position).
struct SettleTrace {
  std::optional<double> pos;
  Samples readings;

  friend bool operator==(const SettleTrace&, const SettleTrace&) = default;
};

// Watches an axis that has just been stopped until two readings in a row have
// stayed within 2 x its resolution for 0.6 s (the position is then the reading
// before the last), or until `timeout` seconds have passed (the last reading).
// A reading without a value is skipped. Abort "stopped" on STOP or quit.
SettleTrace settle_trace(Mover& m, double timeout = 4.0);

// Appends one move's block to the day's move trace in `folder` (empty: nothing
// is written). `target` and `aim` are written to 3 decimals, `side` as a whole
// number; of `result` only "final", "error" and "reason" are read.
void write_move_trace(const std::filesystem::path& folder, const std::string& label, double target,
                      double aim, double side, const Json& result, const std::vector<TraceRow>& rows,
                      const Clock& clock) noexcept;

// One row of a tuning trace, eight values in the order of TUNING_TRACE_COLUMNS.
using TuningRow = std::vector<CsvField>;

// Writes a tuning run's rows to a new tuning trace in `folder`; nothing when
// the folder is empty or there are no rows.
void write_trace(const std::filesystem::path& folder, const std::string& logical,
                 const std::vector<TuningRow>& rows, const Clock& clock) noexcept;

}  // namespace pivotta
