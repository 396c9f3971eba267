#pragma once
// One unit of each family, found in the model catalogue, and the encoded frame
// of a command as hex text.

#include <map>
#include <stdexcept>
#include <string>

#include "daderuvid/devices/models.h"
#include "daderuvid/session/command_set.h"
#include "daderuvid/session/family.h"
#include "tests/support/hex.h"

namespace daderuvid::testing {

// A fresh DeviceLibraries (own codec objects) for the first catalogue model of
// the family.
inline DeviceLibraries libs_of(DeviceFamily family) {
  for (const DaderuvidDeviceModel& model : ALL_DEVICES()) {
    try {
      DeviceLibraries libs = DeviceLibraries::of(model);
      if (libs.family() == family) return libs;
    } catch (const SessionError&) {
    }
  }
  throw std::logic_error("no model of that family in the catalogue");
}

inline std::string packet(const DaderuvidCommand& command) { return testsupport::to_hex(command.encode()); }

}  // namespace daderuvid::testing
