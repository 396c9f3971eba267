#pragma once
// The device library's API level: the public functions, groups, records,
// enumerations and error kinds, gathered under daderuvid::api. Each name here
// is the very entity of its home module (a using-declaration, not a copy), so
// daderuvid::api::Device and daderuvid::Device are one class and an error
// thrown as one is caught as the other. DEFAULT_SCAN_SECONDS lives at this level
// only.
//
// The head-side Vision Module group (VisionControl and its readings) is not
// named here: only the Device uses it. Programs reach the module over the
// network (connect_vision_module, find_vision_modules, VisionStream).

#include "daderuvid/api/capability.h"
#include "daderuvid/api/connect.h"
#include "daderuvid/api/device.h"
#include "daderuvid/api/dolly_path.h"
#include "daderuvid/api/errors.h"
#include "daderuvid/api/focus.h"
#include "daderuvid/api/gimbal.h"
#include "daderuvid/api/info.h"
#include "daderuvid/api/move.h"
#include "daderuvid/api/move_group.h"
#include "daderuvid/api/point.h"
#include "daderuvid/api/poses.h"
#include "daderuvid/api/settings.h"
#include "daderuvid/api/status.h"
#include "daderuvid/api/vision_network.h"

namespace daderuvid::api {

// DEFAULT_SCAN_SECONDS is declared in this namespace by connect.h.
using daderuvid::ActivityState;
using daderuvid::CameraPosition;
using daderuvid::Capability;
using daderuvid::CommandError;
using daderuvid::ConnectionError;
using daderuvid::Device;
using daderuvid::DeviceStatus;
using daderuvid::Error;
using daderuvid::FocusControl;
using daderuvid::GimbalControl;
using daderuvid::Info;
using daderuvid::MoveControl;
using daderuvid::MoveOutcome;
using daderuvid::MoveStyle;
using daderuvid::NotSupported;
using daderuvid::PathControl;
using daderuvid::PathKind;
using daderuvid::PathStep;
using daderuvid::PointCalibration;
using daderuvid::PointControl;
using daderuvid::PointStep;
using daderuvid::PoseController;
using daderuvid::Seen;
using daderuvid::SettingsControl;
using daderuvid::VisionFrame;
using daderuvid::VisionModuleLink;
using daderuvid::VisionNetworkStatus;
using daderuvid::VisionStream;
using daderuvid::connect;
using daderuvid::connect_vision_module;
using daderuvid::discover;
using daderuvid::find_vision_modules;
using daderuvid::open_radio;

}  // namespace daderuvid::api
