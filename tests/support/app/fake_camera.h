#pragma once
// The camera engine of the runs' tests, behaving as the real engines do: a
// "dcc" or "card" camera shoots, a "watch" camera collects, and each throws
// std::logic_error for the call it lacks (the engines' own base does). A "dcc"
// shot copies a tiny JPEG to the target with `ext` added (and writes a twin
// beside it when one is set); a "card" shot returns the placeholder
// "<target>.card" and writes nothing, as the card engine; a "watch" collect
// writes DSC_<n>.JPG files into its folder. Shot or photo `fail_at` (from 1)
// throws `failure`; a shot asked for while the run is cancelled throws
// CaptureCancelled. It records every target, time-out and prepared folder.
//
// Called on the run's thread while the test reads what it recorded: every
// member is behind one mutex. No clock is read.

#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_engines.h"

namespace pivotta::testing {

// The small landscape JPEG every fake shot copies unless told otherwise.
std::filesystem::path tiny_jpeg();

class FakeCamera final : public capture::CameraEngine {
 public:
  explicit FakeCamera(std::string kind = "dcc", std::filesystem::path watch = {});

  std::string kind() const override { return kind_; }
  capture::EngineStatus status() override { return {true, "ready", {}}; }
  void prepare(const std::filesystem::path& folder) override;
  std::filesystem::path shoot(const capture::ShootRequest& request) override;
  std::vector<std::filesystem::path> collect(const capture::CollectRequest& request) override;

  void fail_at(int n, std::exception_ptr failure);
  // The extension a "dcc" shot adds (".jpg" unless set).
  void set_ext(std::string ext);
  // Also writes "<target><ext>" beside each "dcc" photo (a raw file's twin).
  void set_twin(std::string ext);
  // The file each "dcc" shot copies.
  void set_source(std::filesystem::path source);

  std::vector<std::filesystem::path> targets() const;
  std::vector<double> timeouts() const;
  std::vector<std::filesystem::path> prepared() const;

 private:
  const std::string kind_;
  const std::filesystem::path watch_;
  mutable std::mutex mutex_;
  int shots_ = 0;
  std::optional<int> fail_at_;
  std::exception_ptr failure_;
  std::string ext_ = ".jpg";
  std::string twin_ext_;
  std::filesystem::path source_ = tiny_jpeg();
  std::vector<std::filesystem::path> targets_;
  std::vector<double> timeouts_;
  std::vector<std::filesystem::path> prepared_;
};

}  // namespace pivotta::testing
