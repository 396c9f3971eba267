#include "daderuvid/protocol/vision.h"

#include <initializer_list>

#include "daderuvid/protocol/dartint.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "daderuvid/protocol/generated/head_module_util.h"

namespace daderuvid::vision {
namespace {

// --- Value encoders: each gives the field's bytes.

Cells u8(std::int64_t value) { return {value & 0xFF}; }

Cells b16(std::int64_t value) {
  Cells out(2, 0);
  LibHeadModuleUtil::put16b(out, 0, value);
  return out;
}

Cells b32(std::int64_t value) {
  Cells out(4, 0);
  LibHeadModuleUtil::put32b(out, 0, value);
  return out;
}

// A ratio in 1/32000ths.
Cells fraction(double value) { return b16(to_int(value * 32000.0)); }

// A relative speed in 1/32,000,000ths, multiplied in two steps.
Cells speed(double relative_speed) { return b32(to_int((relative_speed * 1000.0) * 32000.0)); }

// Thousandths.
Cells milli(double value) { return b16(to_int(value * 1000.0)); }

Cells join(std::initializer_list<Cells> fields) {
  Cells body;
  for (const Cells& f : fields) body.insert(body.end(), f.begin(), f.end());
  return body;
}

Cells box(double cx, double cy, double w, double h) {
  return join({fraction(cx), fraction(cy), fraction(w), fraction(h)});
}

// Writes one frame for sub-command sub and the body's bytes.
std::int64_t pack(Cells& ptr, Cells& length, std::int64_t sub, const Cells& body) {
  at(ptr, 0) = i64_add(static_cast<std::int64_t>(body.size()), 3);
  at(ptr, 1) = VISION_OPCODE;
  at(ptr, 2) = sub;
  for (std::size_t k = 0; k < body.size(); ++k) at(ptr, i64_add(3, static_cast<std::int64_t>(k))) = body[k];
  LibHeadModule::append_checksum(ptr, at(ptr, 0));
  at(length, 0) = i64_add(at(ptr, 0), 2);
  return 0;
}

}  // namespace

std::int64_t tracking_abort(Cells& ptr, Cells& length) { return pack(ptr, length, 0, {}); }

std::int64_t roi_face_tracking(Cells& ptr, Cells& length, double cx, double cy, double w, double h,
                               double relative_speed, double accel_ratio) {
  return pack(ptr, length, 2, join({box(cx, cy, w, h), speed(relative_speed), fraction(accel_ratio)}));
}

std::int64_t learned_face_tracking(Cells& ptr, Cells& length, std::int64_t slot, double relative_speed,
                                   double accel_ratio) {
  return pack(ptr, length, 3, join({u8(slot), speed(relative_speed), fraction(accel_ratio)}));
}

std::int64_t face_learn(Cells& ptr, Cells& length, std::int64_t slot, double cx, double cy) {
  return pack(ptr, length, 4, join({u8(slot), fraction(cx), fraction(cy)}));
}

std::int64_t face_forget(Cells& ptr, Cells& length, std::int64_t slot) { return pack(ptr, length, 5, u8(slot)); }

std::int64_t framing_nudge(Cells& ptr, Cells& length, double pan, double tilt) {
  return pack(ptr, length, 6, join({fraction(pan), fraction(tilt)}));
}

std::int64_t limit_learn(Cells& ptr, Cells& length, std::int64_t step) { return pack(ptr, length, 7, u8(step)); }

std::int64_t lens_prime(Cells& ptr, Cells& length, std::int64_t focal_mm, double crop_factor) {
  return pack(ptr, length, 9, join({b16(focal_mm), milli(crop_factor)}));
}

std::int64_t settings_get(Cells& ptr, Cells& length) { return pack(ptr, length, 10, {}); }

std::int64_t tracking_sensitivity(Cells& ptr, Cells& length, double sensitivity) {
  return pack(ptr, length, 11, milli(sensitivity));
}

std::int64_t framing_reset(Cells& ptr, Cells& length) { return pack(ptr, length, 12, {}); }

std::int64_t object_tracking(Cells& ptr, Cells& length, double cx, double cy, double w, double h,
                             double relative_speed, double accel_ratio) {
  return pack(ptr, length, 13, join({box(cx, cy, w, h), speed(relative_speed), fraction(accel_ratio)}));
}

std::int64_t face_search_abort(Cells& ptr, Cells& length) { return pack(ptr, length, 15, {}); }

std::int64_t face_search(Cells& ptr, Cells& length, std::int64_t mode, std::int64_t slot, double relative_speed,
                         double accel_ratio) {
  return pack(ptr, length, 16, join({u8(mode), u8(slot), speed(relative_speed), milli(accel_ratio)}));
}

std::int64_t framing_absolute(Cells& ptr, Cells& length, double x, double y) {
  return pack(ptr, length, 17, join({fraction(x), fraction(y)}));
}

std::int64_t tracking_deadzone(Cells& ptr, Cells& length, double deadzone) {
  return pack(ptr, length, 18, milli(deadzone));
}

std::int64_t lens_zoom(Cells& ptr, Cells& length, std::int64_t min_mm, std::int64_t max_mm, double crop_factor) {
  return pack(ptr, length, 20, join({b16(min_mm), b16(max_mm), milli(crop_factor)}));
}

std::int64_t auto_face_tracking(Cells& ptr, Cells& length, double relative_speed, double accel_ratio) {
  return pack(ptr, length, 21, join({speed(relative_speed), fraction(accel_ratio)}));
}

}  // namespace daderuvid::vision
