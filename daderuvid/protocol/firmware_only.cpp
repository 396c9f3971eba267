#include "daderuvid/protocol/firmware_only.h"

#include "daderuvid/protocol/dartint.h"
#include "daderuvid/protocol/generated/head_module.h"

namespace daderuvid::firmware_only {
namespace {

constexpr std::int64_t GIMBAL = 220;
constexpr std::int64_t GIMBAL_RECENTER = 0;
constexpr std::int64_t GIMBAL_LOCK = 1;

std::int64_t close_frame(Cells& ptr, Cells& length) {
  LibHeadModule::append_checksum(ptr, at(ptr, 0));
  at(length, 0) = i64_add(at(ptr, 0), 2);
  return 0;
}

}  // namespace

std::int64_t gimbal_recenter(Cells& ptr, Cells& length) {
  at(ptr, 0) = 3;
  at(ptr, 1) = GIMBAL;
  at(ptr, 2) = GIMBAL_RECENTER;
  return close_frame(ptr, length);
}

std::int64_t gimbal_lock(Cells& ptr, Cells& length, bool locked) {
  at(ptr, 0) = 4;
  at(ptr, 1) = GIMBAL;
  at(ptr, 2) = GIMBAL_LOCK;
  at(ptr, 3) = locked ? 1 : 0;
  return close_frame(ptr, length);
}

}  // namespace daderuvid::firmware_only
