/*
 * Counts shutter signals and turns them into small JPEG files, skipping shots listed as missed and
 * those fired with no card set. fire() takes the shot number and a copy of the settings in one
 * locked step, then encodes, writes and stamps the file unlocked, so setters and other callers do
 * not wait for the disk.
 */
#include "app/sim/sim_camera.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <chrono>
#include <cmath>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/errors.h"

namespace pivotta {

namespace {

namespace fs = std::filesystem;

// A picture that differs from shot to shot, so two photos are never the same file.
std::string jpeg_of_shot(std::int64_t shot) {
  QImage image(SimCamera::WIDTH, SimCamera::HEIGHT, QImage::Format_RGB888);
  // Neighbouring shots land 47 degrees apart on the hue circle: shot 7 gives 329, shot 8 wraps
  // from 376 to 16.
  const int hue = static_cast<int>((shot * 47) % 360);
  image.fill(QColor::fromHsv(hue, 160, 200));
  for (int x = 0; x < SimCamera::WIDTH; ++x) {
    image.setPixelColor(x, static_cast<int>(shot % SimCamera::HEIGHT), QColor(20, 20, 20));
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPG")) throw OsError("the simulated camera could not encode a JPEG");
  return bytes.toStdString();
}

fs::file_time_type file_time_of(double unix_s) {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(unix_s));
  // File times count from the file clock's own epoch, so the system time has to be converted.
  return std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(since_epoch));
}

}  // namespace

SimCamera::SimCamera(ClockRef clock, std::optional<fs::path> card)
    : clock_(std::move(clock)), card_(std::move(card)) {
  // Tests the member, because the parameter has already been moved from.
  if (!clock_) throw ValueError("the simulated camera needs a clock");
}

void SimCamera::set_card(std::optional<fs::path> card) {
  std::lock_guard lock(mutex_);
  card_ = std::move(card);
}

void SimCamera::set_miss(std::set<std::int64_t> shots) {
  std::lock_guard lock(mutex_);
  miss_ = std::move(shots);
}

void SimCamera::set_clock_offset(double seconds) {
  if (!std::isfinite(seconds)) throw ValueError("the camera's clock offset must be a finite number");
  std::lock_guard lock(mutex_);
  clock_offset_ = seconds;
}

std::int64_t SimCamera::fired() const {
  std::lock_guard lock(mutex_);
  return fired_;
}

std::optional<fs::path> SimCamera::fire() {
  std::int64_t shot = 0;
  std::optional<fs::path> card;
  double offset = 0.0;
  {
    std::lock_guard lock(mutex_);
    // Counted before the card and miss checks, so a missed shot leaves a gap: with shot 2 missed,
    // the files are DSC_0001 and DSC_0003.
    shot = ++fired_;
    if (!card_ || miss_.count(shot) > 0) return std::nullopt;
    card = card_;
    offset = clock_offset_;
  }
  std::error_code ec;
  fs::create_directories(*card, ec);
  if (ec) throw os_error(ec, *card);
  const fs::path photo = *card / fmt::format("DSC_{:04d}.JPG", shot);
  write_file_atomic(photo, jpeg_of_shot(shot));
  // Stamped after the write, which would otherwise leave the computer's current time on the file.
  fs::last_write_time(photo, file_time_of(clock_->wall() + offset), ec);
  if (ec) throw os_error(ec, photo);
  return photo;
}

}  // namespace pivotta
