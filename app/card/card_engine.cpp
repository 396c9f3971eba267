#include "app/card/card_engine.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "app/card/card_sessions.h"
#include "app/core/abort.h"
#include "app/core/atomic_file.h"
#include "app/core/csv.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/core/session_files.h"
#include "app/core/time_text.h"
#include "capture/errors.h"
#include "daderuvid/failures.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

// The shot rows of a shot log as the card import reads them (its header,
// blank lines and rows that do not read not counted); 0 for a log that cannot
// be read: the note then counts this run's shots only.
std::int64_t logged_rows(const fs::path& log) {
  try {
    return static_cast<std::int64_t>(read_csv_table(log).rows.size());
  } catch (const std::exception&) {
    return 0;
  }
}

// The text a failed link gives the abort of fire(): an Abort's own, else the
// one-line wording of the failure.
std::string failure_text(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Abort& abort) {
    return abort.what();
  } catch (...) {
    return describe_error(std::current_exception());
  }
}

}  // namespace

// ---------------------------------------------------------------- the engine

CardEngine::CardEngine(std::vector<std::shared_ptr<ILink>> links, ClockRef clock, CardEngineOptions options)
    : clock_(std::move(clock)), wait_s_(std::max(0.0, options.wait_s)), hold_s_(options.hold_s) {
  if (!clock_) throw ValueError("the shutter-cable engine needs a clock");
  // A NaN wait is no wait at all.
  if (std::isnan(wait_s_)) wait_s_ = 0.0;
  for (auto& link : links) {
    if (link) links_.push_back(std::move(link));
  }
}

capture::EngineStatus CardEngine::status() {
  if (links_.empty()) return {false, "Connect the unit the shutter cable is plugged into.", {}};
  return {true, "Shutter cable: the photos stay on the camera card.", {}};
}

void CardEngine::prepare(const fs::path& folder) {
  folder_ = folder;
  logged_ = 0;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw os_error(ec, folder);
  const fs::path log = folder / CARD_LOG;
  if (fs::exists(log, ec)) {
    // A row appended after a torn last line would join it.
    trim_cut_row(log);
    logged_ = logged_rows(log);
    return;
  }
  // Whole, so a kill never leaves a shot log without its header.
  const std::vector<CsvField> header = {CARD_LOG_FIELDS[0], CARD_LOG_FIELDS[1], CARD_LOG_FIELDS[2]};
  write_file_atomic(log, csv_row_text(header));
}

double CardEngine::fire(double timeout) {
  if (links_.empty()) throw Abort("no unit is connected to fire the shutter");
  // Every link gets its job before any result is awaited, so the signals go
  // out together, each as soon as its link reaches the job.
  std::vector<std::optional<JobFuture>> futures(links_.size());
  std::vector<std::exception_ptr> refused(links_.size());
  const double hold = hold_s_;
  for (std::size_t i = 0; i < links_.size(); ++i) {
    try {
      futures[i] = links_[i]->submit(std::string(CARD_JOB), [hold](ILink& link, UnitDevice& dev) {
        return job_fire_shutter(link, dev, hold);
      });
    } catch (...) {
      refused[i] = std::current_exception();
    }
  }
  std::vector<double> times;
  std::vector<std::exception_ptr> errors;
  for (std::size_t i = 0; i < links_.size(); ++i) {
    try {
      if (!futures[i]) std::rethrow_exception(refused[i]);
      if (!futures[i]->wait_for(timeout)) {
        throw daderuvid::TimeoutError(links_[i]->display() + " did not send the shutter signal within " +
                                      daderuvid::pyfmt::g(timeout) + " s");
      }
      times.push_back(futures[i]->get().at("at").get<double>());
    } catch (...) {
      errors.push_back(std::current_exception());
    }
  }
  if (!times.empty()) return *std::min_element(times.begin(), times.end());
  throw Abort("the shutter signal could not be sent: " + failure_text(errors.front()));
}

fs::path CardEngine::shoot(const capture::ShootRequest& request) {
  const double at = fire();
  ++fired_;
  const std::string stem = request.target ? path_to_utf8(request.target->filename())
                                          : fmt::format("photo_{:04d}", fired_);
  if (folder_) append_row(stem, at);
  wait_after(request.cancelled);
  if (request.target) {
    fs::path placeholder = *request.target;
    placeholder += path_from_utf8(CARD_SUFFIX);
    return placeholder;
  }
  const fs::path name = path_from_utf8(stem + std::string(CARD_SUFFIX));
  return folder_ ? *folder_ / name : name;
}

void CardEngine::append_row(const std::string& stem, double at) const {
  CsvWriter(*folder_ / CARD_LOG, CsvWriter::Mode::append).write_row({stem, card_fired_at(at), card_epoch(at)});
}

void CardEngine::wait_after(const capture::Cancelled& cancelled) const {
  if (!(wait_s_ > 0.0)) return;
  // Slices of 0.05 s add up to a little less than their sum; a remainder
  // below a nanosecond is no wait.
  constexpr double DONE = 1e-9;
  const double end = clock_->now() + wait_s_;
  for (double left = end - clock_->now(); left > DONE; left = end - clock_->now()) {
    if (cancelled && cancelled()) throw capture::CaptureCancelled("stopped");
    clock_->sleep(std::min(CARD_WAIT_SLICE, left));
  }
}

// ---------------------------------------------------------------- the shutter job

Json job_fire_shutter(ILink& link, UnitDevice& dev, double hold_s) {
  if (!dev.has_shutter()) throw Abort(std::string(CARD_SDK_HINT));
  if (link.card_hold() != hold_s) {
    try {
      dev.shutter_duration(hold_s);
    } catch (...) {
      link.log("the shutter signal length was not accepted (" + describe_error(std::current_exception()) +
                   "); the unit keeps its own.",
               C_WARN);
    }
    // A refused length is neither asked nor warned about again on this link.
    link.set_card_hold(hold_s);
  }
  const double at = link.clock()->wall();
  dev.fire_shutter();
  return Json{{"at", at}};
}

// ---------------------------------------------------------------- names and times

bool is_card(const std::optional<fs::path>& photo) {
  return photo && path_to_utf8(*photo).ends_with(CARD_SUFFIX);
}

std::string card_stem(const fs::path& photo) {
  const std::string name = path_to_utf8(photo.filename());
  if (name.ends_with(CARD_SUFFIX)) return name.substr(0, name.size() - CARD_SUFFIX.size());
  return path_to_utf8(photo.filename().stem());
}

std::string card_fired_at(double at) {
  // The time to the microsecond, halves to even, then the milliseconds cut.
  if (!std::isfinite(at)) at = 0.0;
  double whole = std::floor(at);
  double micro = std::nearbyint((at - whole) * 1e6);
  if (micro >= 1e6) {
    whole += 1.0;
    micro -= 1e6;
  }
  return local_time_text(whole, ISO_FORMAT) + fmt::format(".{:03d}", static_cast<int>(micro) / 1000);
}

std::string card_epoch(double at) {
  return daderuvid::pyfmt::fixed(at, 3);
}

}  // namespace pivotta
