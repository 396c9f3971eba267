/*
 * Defines the handle interface's virtual destructor out of line.
 */
#include "daderuvid/devices/handle.h"

namespace daderuvid {

DeviceHandle::~DeviceHandle() = default;

}  // namespace daderuvid
