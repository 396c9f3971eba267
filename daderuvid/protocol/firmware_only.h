#pragma once
// The two gimbal commands of the head unit that drives a cabled camera gimbal:
// back to centre, and lock or unlock. They are head commands (code 220) in the
// head's frame, closed by the head codec's checksum, so a head session sends them
// like any other. Each writes its frame into ptr from cell 0, sets length[0] to
// the frame's size, leaves the cells after the frame as they were and returns 0.

#include <cstdint>

#include "daderuvid/protocol/dartcore.h"

namespace daderuvid::firmware_only {

// Recenter: 03 DC 00 00 DF, length 5.
std::int64_t gimbal_recenter(Cells& ptr, Cells& length);
// Lock (locked true): 04 DC 01 01 00 E2; unlock: 04 DC 01 00 00 E1; length 6.
std::int64_t gimbal_lock(Cells& ptr, Cells& length, bool locked);

}  // namespace daderuvid::firmware_only
