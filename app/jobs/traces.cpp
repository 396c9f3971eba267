#include "app/jobs/traces.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "app/core/abort.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "app/core/time_text.h"
#include "app/jobs/job_support.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

constexpr double SETTLE_STEPS = 2.0;  // readings this many resolution steps apart count as still
constexpr double SETTLE_STILL_S = 0.6;
constexpr double SETTLE_PAUSE_S = 0.1;

// The lock of one move-trace file, the same for every caller in the process.
std::mutex& file_lock(const fs::path& file) {
  // Never destroyed: a link thread may still be writing while the program ends.
  static auto* const table_mutex = new std::mutex;
  static auto* const table = new std::map<std::string, std::unique_ptr<std::mutex>>;
  const std::string key = fs::absolute(file).lexically_normal().generic_string();
  std::lock_guard lock(*table_mutex);
  std::unique_ptr<std::mutex>& entry = (*table)[key];
  if (!entry) entry = std::make_unique<std::mutex>();
  return *entry;
}

// A result value as a trace field: as the record carries it, none empty.
CsvField field_of(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) return value.get<double>();
  if (value.is_string()) return value.get<std::string>();
  throw ValueError("a trace field must be a plain value");
}

Json member(const Json& record, const char* key) {
  if (!record.is_object()) return Json();
  const auto it = record.find(key);
  return it == record.end() ? Json() : *it;
}

// The approach side as a whole number, cut towards zero.
CsvField side_field(double side) {
  if (!std::isfinite(side) || std::fabs(side) >= 9.0e18) return side;
  return static_cast<std::int64_t>(std::trunc(side));
}

std::vector<CsvField> header_of(std::span<const std::string_view> columns) {
  return {columns.begin(), columns.end()};
}

}  // namespace

SettleTrace settle_trace(Mover& m, double timeout) {
  const Clock& clock = *m.clock();
  const double t0 = clock.now();
  SettleTrace out;
  std::optional<double> still_since;
  while (clock.now() - t0 < timeout) {
    if (m.link().stop_requested()) throw Abort("stopped");
    const std::optional<double> p = fresh_reading(m);
    const double now = clock.now() - t0;
    if (p) {
      out.readings.emplace_back(now, *p);
      if (out.pos && std::fabs(*p - *out.pos) <= SETTLE_STEPS * m.spec.res) {
        if (!still_since) still_since = now;
        // Still long enough: the reading before this one is where it rests.
        if (now - *still_since >= SETTLE_STILL_S) return out;
      } else {
        still_since.reset();
      }
      out.pos = p;
    }
    clock.sleep(SETTLE_PAUSE_S);
  }
  return out;
}

void write_move_trace(const fs::path& folder, const std::string& label, double target, double aim,
                      double side, const Json& result, const std::vector<TraceRow>& rows,
                      const Clock& clock) noexcept {
  if (folder.empty()) return;
  try {
    fs::create_directories(folder);
    const double wall = clock.wall();
    const fs::path file = folder / ("move_trace_" + local_time_text(wall, "%Y%m%d") + ".csv");
    std::lock_guard lock(file_lock(file));
    const bool existed = fs::exists(file);
    const std::string move = local_time_text(wall, "%H%M%S");
    const CsvField final_field = field_of(member(result, "final"));
    const std::vector<CsvField> move_columns{
        move, label, r3(target), r3(aim), side_field(side), final_field, field_of(member(result, "error"))};
    CsvWriter out(file, CsvWriter::Mode::append, CsvWriter::Durability::flushed);
    if (!existed) out.write_row(header_of(MOVE_TRACE_COLUMNS));
    std::vector<CsvField> line;
    const auto write = [&](std::initializer_list<CsvField> reading) {
      line = move_columns;
      line.insert(line.end(), reading.begin(), reading.end());
      out.write_row(line);
    };
    for (const TraceRow& row : rows) write({row.phase, row.speed, row.time, row.pos, row.kind, row.reason});
    write({"end", "", pyfmt::fixed(clock.wall(), 3), final_field, "end", field_of(member(result, "reason"))});
  } catch (...) {
    // A trace is for diagnosis only: the move carries on as if it were written.
  }
}

void write_trace(const fs::path& folder, const std::string& logical, const std::vector<TuningRow>& rows,
                 const Clock& clock) noexcept {
  if (folder.empty() || rows.empty()) return;
  try {
    fs::create_directories(folder);
    const fs::path file =
        folder / ("tuning_trace_" + logical + "_" + local_time_text(clock.wall(), STAMP_FORMAT) + ".csv");
    CsvWriter out(file, CsvWriter::Mode::create, CsvWriter::Durability::flushed);
    out.write_row(header_of(TUNING_TRACE_COLUMNS));
    for (const TuningRow& row : rows) out.write_row(row);
  } catch (...) {
    // As for the move trace.
  }
}

}  // namespace pivotta
