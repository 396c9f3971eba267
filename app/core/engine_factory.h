// Makes the camera engines a run or the camera check uses, by kind: "dcc" fires
// the camera through the camera server on this computer, "watch" collects the
// photos other software saves into a folder. Each engine is handed the Services'
// clock, so a virtual or time-warped clock times the camera too. The factory is
// shared through the Services and may be used from any thread (a run builds its
// engine on its own thread); an engine belongs to the thread that uses it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/core/clock.h"
#include "capture/capture_engines.h"

namespace pivotta {

// What an engine is made from: its kind, and for "watch" the folder it watches
// (and whether it looks into subfolders).
struct EngineSetup {
  std::string kind = {};
  std::filesystem::path watch_folder = {};
  bool recursive = false;
  // Seconds a camera server may take for each request; 0: the engine's own default.
  double timeout = 0.0;
};

class EngineFactory {
 public:
  virtual ~EngineFactory() = default;
  // A new engine; ValueError for a kind the factory does not make. Building it
  // contacts nothing.
  virtual std::unique_ptr<capture::CameraEngine> make(const EngineSetup& setup) = 0;
};

// The program's factory: the camera engines of the capture library on `clock`.
class CameraEngines final : public EngineFactory {
 public:
  explicit CameraEngines(ClockRef clock);
  std::unique_ptr<capture::CameraEngine> make(const EngineSetup& setup) override;

 private:
  ClockRef clock_;
};

}  // namespace pivotta
