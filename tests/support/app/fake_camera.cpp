/*
 * Plays a camera by copying one source picture to where a shot or a collect should leave its
 * photo. Both advance the same counter, which decides when the planned failure is thrown, and both
 * note the request before they can fail. The test's setters and getters take the mutex the run's
 * calls take, and the getters hand out copies.
 */
#include "tests/support/app/fake_camera.h"

#include "app/core/atomic_file.h"
#include "capture/errors.h"
#include "tests/support/source_paths.h"

namespace pivotta::testing {

namespace fs = std::filesystem;

fs::path tiny_jpeg() { return fs::path(test_fixtures_dir()) / "pano" / "landscape_90x60.jpg"; }

FakeCamera::FakeCamera(std::string kind, fs::path watch) : kind_(std::move(kind)), watch_(std::move(watch)) {}

void FakeCamera::prepare(const fs::path& folder) {
  std::lock_guard lock(mutex_);
  prepared_.push_back(folder);
}

fs::path FakeCamera::shoot(const capture::ShootRequest& request) {
  if (kind_ == "watch") return CameraEngine::shoot(request);
  std::lock_guard lock(mutex_);
  ++shots_;
  const fs::path target = request.target.value_or(fs::path());
  targets_.push_back(target);
  timeouts_.push_back(request.timeout);
  // The count has already gone up, so with fail_at 2 the second shot throws and a retry goes
  // through as shot 3.
  if (fail_at_ && shots_ == *fail_at_) std::rethrow_exception(failure_);
  // Checked before anything is copied: a cancelled shot leaves no photo, though its target and
  // time-out stay recorded.
  if (request.cancelled && request.cancelled()) throw capture::CaptureCancelled("stopped");
  fs::path photo = target;
  if (kind_ == "card") {
    photo += ".card";
    return photo;
  }
  // Appends instead of replacing an extension, so a target "p_1.5" becomes "p_1.5.jpg" and keeps
  // its ".5".
  photo += ext_;
  copy_file_atomic(source_, photo);
  if (!twin_ext_.empty()) {
    fs::path twin = target;
    twin += twin_ext_;
    write_file_atomic(twin, "raw");
  }
  return photo;
}

std::vector<fs::path> FakeCamera::collect(const capture::CollectRequest& request) {
  if (kind_ != "watch") return CameraEngine::collect(request);
  std::lock_guard lock(mutex_);
  timeouts_.push_back(request.timeout);
  std::vector<fs::path> out;
  for (int i = 0; i < request.count; ++i) {
    ++shots_;
    // Photos copied before the failure stay in the folder but are not returned: with fail_at 3 and
    // a count of 5, DSC_1001.JPG and DSC_1002.JPG remain.
    if (fail_at_ && shots_ == *fail_at_) std::rethrow_exception(failure_);
    const fs::path p = watch_ / ("DSC_" + std::to_string(1000 + shots_) + ".JPG");
    copy_file_atomic(source_, p);
    out.push_back(p);
  }
  return out;
}

void FakeCamera::fail_at(int n, std::exception_ptr failure) {
  std::lock_guard lock(mutex_);
  fail_at_ = n;
  failure_ = std::move(failure);
}

void FakeCamera::set_ext(std::string ext) {
  std::lock_guard lock(mutex_);
  ext_ = std::move(ext);
}

void FakeCamera::set_twin(std::string ext) {
  std::lock_guard lock(mutex_);
  twin_ext_ = std::move(ext);
}

void FakeCamera::set_source(fs::path source) {
  std::lock_guard lock(mutex_);
  source_ = std::move(source);
}

std::vector<fs::path> FakeCamera::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

std::vector<double> FakeCamera::timeouts() const {
  std::lock_guard lock(mutex_);
  return timeouts_;
}

std::vector<fs::path> FakeCamera::prepared() const {
  std::lock_guard lock(mutex_);
  return prepared_;
}

}  // namespace pivotta::testing
