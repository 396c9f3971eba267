#pragma once
// The device library, for programs that use it: everything of the API level
// (daderuvid/api/api.h) except DEFAULT_SCAN_SECONDS, which stays there, plus the
// lower-level types advanced callers need: the diagnostic log, rig axes and
// poses, rig layouts, unit families, the session configuration and the radio
// interface; and the library's version (daderuvid/version.h).
//
// A program of its own: connect to a unit by its name, print its identity,
// store where it stands in pose slot 0, move back there and say why the move
// did not succeed when it did not. (The package's test builds it as written.)
//
//   #include <QCoreApplication>
//   #include <cstdio>
//   #include <daderuvid/daderuvid.h>
//
//   int main(int argc, char** argv) {
//     QCoreApplication app(argc, argv);  // the desktop radio needs one
//     try {
//       std::shared_ptr<daderuvid::Device> device = daderuvid::connect("RireVEDO V2");
//       daderuvid::Device::Scope scope(device);  // disconnects however the block ends
//       std::puts(device->info().to_json().c_str());
//       if (!device->poses.store(0)) return 1;
//       const daderuvid::MoveOutcome outcome = device->poses.move_to(0);
//       if (!outcome.is_success()) std::puts(outcome.reason.value_or("").c_str());
//     } catch (const daderuvid::Error& e) {
//       std::fprintf(stderr, "%s\n", e.what());
//       return 1;
//     }
//   }
//
// Calling contract (share/doc/daderuvid/README.md gathers it): every public
// call is synchronous; subscription callbacks run on a thread of the library
// and must neither block nor send commands (a command from there fails with
// CommandError from_callback, and so does a stop while the link is up); untap,
// disconnect and the end of a Device::Scope wait, without a time limit, for a
// callback still running on another thread, whichever thread calls them and
// however many do; each device is driven from one thread at a time, and
// operations made of several commands must not be interleaved; a subscription
// holds 256 readings by default and drops the oldest when full.

#include <array>
#include <string_view>

#include "daderuvid/api/api.h"
#include "daderuvid/logging.h"
#include "daderuvid/motion/rig_pose.h"
#include "daderuvid/protocol/generated/dore.h"
#include "daderuvid/session/config.h"
#include "daderuvid/session/family.h"
#include "daderuvid/transport/base.h"
#include "daderuvid/version.h"

namespace daderuvid {

// The names the root offers in this build, in code-point order: what a program
// gets when it asks the root which names it holds. Neither the version nor the
// API level's DEFAULT_SCAN_SECONDS is listed.
inline constexpr std::array<std::string_view, 42> EXPORTED_NAMES{
    "ActivityState", "CameraPosition", "Capability", "CommandError", "ConnectionError", "DaderuvidLog",
    "DaderuvidLogLevel", "DaderuvidLogSink", "DdvSetup", "Device", "DeviceFamily", "DeviceStatus", "Error",
    "FocusControl", "GimbalControl", "Info", "MoveControl", "MoveOutcome", "MoveStyle", "NotSupported",
    "PathControl", "PathKind", "PathStep", "PointCalibration", "PointControl", "PointStep", "PoseController",
    "RigAxis", "RigPose", "Seen", "SessionConfig", "SettingsControl", "Transport", "VisionFrame",
    "VisionModuleLink", "VisionNetworkStatus", "VisionStream", "connect", "connect_vision_module", "discover",
    "find_vision_modules", "open_radio",
};

}  // namespace daderuvid
