#pragma once
// The messages every unit understands, as the rest of the device library uses
// them. This header re-exports, and adds nothing to, these eleven names of the
// codec module: DaderuvidDore, DdvConfig, DdvDevice, DdvSetup, EspWifiState,
// LibDaderuvidDoreAdvData, LibDaderuvidDoreCanbusInfo,
// LibDaderuvidDoreCanbusPairError, LibDaderuvidDoreCanbusPairState,
// LibDaderuvidDoreIoctlStatus, LibDaderuvidDoreResponse.
// Family codecs include daderuvid/protocol/generated/dore.h directly; its packers
// dore::put16b and dore::make16b stay in their own namespace and are not meant
// for users of this header.

#include "daderuvid/protocol/generated/dore.h"
