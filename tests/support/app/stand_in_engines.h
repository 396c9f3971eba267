#pragma once
// The program's camera engines with the camera server's at the stand-in server
// (stand_in_dcc_server.h) on 127.0.0.1: a window or a panel built on it takes
// its photos from the stand-in, on the test's clock; every other engine is the
// program's own. Made on the test's thread; engines are made on the GUI thread.

#include <memory>
#include <utility>

#include "app/core/capture_clock.h"
#include "app/core/clock.h"
#include "app/core/engine_factory.h"
#include "capture/capture_engines.h"
#include "tests/support/app/stand_in_dcc_server.h"

namespace pivotta::testing {

class StandInEngines final : public EngineFactory {
 public:
  StandInEngines(int port, ClockRef clock) : port_(port), clock_(std::move(clock)), own_(clock_) {}
  std::unique_ptr<capture::CameraEngine> make(const EngineSetup& setup) override {
    if (setup.kind == "dcc") {
      return std::make_unique<capture::DccEngine>(capture::DccEngine::Options{
          .host = StandInDccServer::HOST, .port = port_, .clock = capture_clock(clock_)});
    }
    return own_.make(setup);
  }

 private:
  int port_;
  ClockRef clock_;
  CameraEngines own_;
};

}  // namespace pivotta::testing
