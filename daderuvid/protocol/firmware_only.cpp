/*
 * Builds two short head frames in ptr; close_frame comes last in both because the sum it appends
 * covers the cells written before it.
 */
#include "daderuvid/protocol/firmware_only.h"

#include "daderuvid/protocol/generated/frame_util.h"
#include "daderuvid/protocol/generated/head_module.h"

namespace daderuvid::firmware_only {
namespace {

constexpr std::int64_t GIMBAL = 220;
constexpr std::int64_t GIMBAL_RECENTER = 0;
constexpr std::int64_t GIMBAL_LOCK = 1;

// Closed with the head's checksum: these are head frames.
constexpr auto close_frame = frame_util::close_frame<&LibHeadModule::append_checksum>;

}  // namespace

std::int64_t gimbal_recenter(Cells& ptr, Cells& length) {
  at(ptr, 0) = 3;
  at(ptr, 1) = GIMBAL;
  at(ptr, 2) = GIMBAL_RECENTER;
  return close_frame(ptr, length);
}

std::int64_t gimbal_lock(Cells& ptr, Cells& length, bool locked) {
  // Cell 0 counts cells 0..3 and leaves out the two checksum cells, hence 4 here and length 6.
  at(ptr, 0) = 4;
  at(ptr, 1) = GIMBAL;
  at(ptr, 2) = GIMBAL_LOCK;
  at(ptr, 3) = locked ? 1 : 0;
  return close_frame(ptr, length);
}

}  // namespace daderuvid::firmware_only
