// SimCamera: the camera at the end of a simulated unit's shutter cable. Each
// signal from the unit whose port it hangs on (the simulated slider, PORT)
// counts a shot and, while a card folder is set and the shot's number is not
// among the missed ones, saves the shot as "DSC_<number, four digits>.JPG": a
// 90 x 60 colour JPEG whose file time is the clock's wall time plus the
// camera's clock offset (its clock runs ahead of the computer's). Without a
// card, as in the application, a signal takes no photo.
//
// Threads: several units' callers may fire at once; one mutex guards the count
// and the settings, each photo is written outside it under its own name.
// Time: the wall time of the clock given at construction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "app/core/clock.h"

namespace pivotta {

class SimCamera {
 public:
  // The address of the unit whose shutter port the camera hangs on.
  static constexpr std::string_view PORT = "02:5A:11:00:00:C3";
  static constexpr double DEFAULT_CLOCK_OFFSET = 37.0;
  static constexpr int WIDTH = 90;
  static constexpr int HEIGHT = 60;

  explicit SimCamera(ClockRef clock, std::optional<std::filesystem::path> card = std::nullopt);

  // The folder standing for the memory card (made at the first photo); none
  // saves nothing.
  void set_card(std::optional<std::filesystem::path> card);
  // Shot numbers for which the camera saves nothing.
  void set_miss(std::set<std::int64_t> shots);
  // Seconds the camera's clock is ahead of the computer's.
  void set_clock_offset(double seconds);

  // One shutter signal: counts the shot and answers the photo it saved, if any.
  // OsError when the card cannot be written (the shot still counts).
  std::optional<std::filesystem::path> fire();
  // Shots fired so far.
  std::int64_t fired() const;

 private:
  const ClockRef clock_;
  mutable std::mutex mutex_;  // guards what follows
  std::optional<std::filesystem::path> card_;
  std::set<std::int64_t> miss_;
  double clock_offset_ = DEFAULT_CLOCK_OFFSET;
  std::int64_t fired_ = 0;
};

}  // namespace pivotta
