/*
 * Plays a device at the far end of a fake link: it takes command frames, keeps a model of the unit
 * and sends back the replies a real family member would lay out. A written frame is checked and
 * recorded in on_write, applied to the model in handle, and its replies pass through send, where
 * faults and delays are added, to deliver. Scripted moves and slot changes progress with status
 * polls rather than with time. One mutex guards the model, the scripts and the queues, and a
 * thread of the unit's own sends the delayed replies.
 */
#include "tests/support/virtual_unit.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "daderuvid/protocol/dartint.h"
#include "daderuvid/protocol/firmware_only.h"
#include "daderuvid/protocol/generated/dolly.h"
#include "daderuvid/protocol/generated/doraz_ovir.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "daderuvid/protocol/generated/jib.h"
#include "daderuvid/protocol/generated/slide_module.h"
#include "daderuvid/protocol/generated/tripod.h"

namespace daderuvid::testing {

// ---------------------------------------------------------------- codes

struct VirtualUnit::Codes {
  // A field left at -1 means the family has no such command. Codes taken from a frame are single
  // bytes from 0 to 255, so a comparison with -1 in handle never matches and the branch is simply
  // skipped.
  std::int64_t status = -1, version = -1, settings_read = -1, numeric_read = -1;
  std::int64_t buzzer_set = -1, trigger_set = -1, auto_off_set = -1, live_set = -1;
  std::int64_t store = -1, remove = -1, remote_store = -1, remote_remove = -1;
  std::int64_t abort = -1, remote_version = -1, configuration = -1, add_pan_module = -1;
  std::int64_t gimbal = -1;  // heads: recenter and lock share one code, told apart by the next byte
  // The two sets differ in how the motion ends: a drive lasts until another frame stops it, a move
  // ends after a number of status polls.
  std::set<std::int64_t> drives, moves;
  // Reply types.
  std::int64_t status_type = -1, settings_type = -1, version_type = -1, numeric_type = -1;
  std::int64_t remote_version_type = -1;

  // Every code the family understands on its data channel.
  std::set<std::int64_t> data_codes() const {
    std::set<std::int64_t> all(drives);
    all.insert(moves.begin(), moves.end());
    for (std::int64_t c : {status, version, settings_read, numeric_read, buzzer_set, trigger_set, auto_off_set,
                           live_set, store, remove, remote_store, remote_remove, abort, remote_version,
                           configuration, add_pan_module, gimbal}) {
      // Leaves out the commands this family lacks, so on_write reports them as unknown.
      if (c >= 0) all.insert(c);
    }
    return all;
  }
};

namespace {

// The family-independent codes.
constexpr std::int64_t ADD_PEER = 1, IOCTL_STATUS_GET = 2, GROUP_ID_SELF_SET = 9;
constexpr std::int64_t CANBUS_INFO_GET = 196, CANBUS_AUTO_PAIR = 197;
constexpr std::int64_t CURRENT_POSITION = 255;

// The code cell 1 a builder writes.
template <class F>
std::int64_t code_of(F&& build) {
  // Runs the real frame builder on scratch cells and reads back cell 1, since a frame is laid out
  // as length, code, arguments and checksum. The tables below thus follow the protocol library,
  // and the argument values passed to the builders do not matter as long as they leave the code
  // alone.
  Cells ptr(64, 0), len(1, 0);
  build(ptr, len);
  return ptr[1];
}

// Writes the low 16 bits, high byte first. Going through an unsigned value keeps the two's
// complement of negatives: 450 becomes 1, 194 and -100 becomes 255, 156. Cells at and at + 1 must
// exist.
void put16(std::vector<std::int64_t>& c, std::size_t at, std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  c[at] = static_cast<std::int64_t>((u >> 8) & 0xFF);
  c[at + 1] = static_cast<std::int64_t>(u & 0xFF);
}
// The same for 32 bits, high byte first: 12500 becomes 0, 0, 48, 212.
void put32(std::vector<std::int64_t>& c, std::size_t at, std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  for (std::size_t k = 0; k < 4; ++k) c[at + k] = static_cast<std::int64_t>((u >> (24 - 8 * k)) & 0xFF);
}
// A value in thousandths, as numeric readouts carry it.
std::int64_t milli(double v) { return static_cast<std::int64_t>(std::llround(v * 1000.0)); }
// A value in tenths, rounded to the nearest: 12.5 becomes 125.
std::int64_t tenths(double v) { return static_cast<std::int64_t>(std::llround(v * 10.0)); }
// Cuts `count` bits out of a slot mask starting at bit `from`, moved down to bit 0: mask 0x1F8
// from 3, count 8, gives 0x3F. The count must stay below 32, or the shift is undefined.
std::int64_t bits_of(std::uint32_t mask, int from, int count) {
  return static_cast<std::int64_t>((mask >> from) & ((1U << count) - 1));
}
// Reads four bytes, high byte first, as a signed number, so 255, 255, 255, 255 is -1. A packet too
// short for them reads as 0 instead of running past its end.
std::int64_t read32(const Bytes& p, std::size_t at) {
  if (p.size() < at + 4) return 0;
  const std::uint32_t u = (std::uint32_t{p[at]} << 24) | (std::uint32_t{p[at + 1]} << 16) |
                          (std::uint32_t{p[at + 2]} << 8) | std::uint32_t{p[at + 3]};
  return static_cast<std::int32_t>(u);
}
// Unlike read32 this gives an unsigned result, 0 to 65535, and again 0 when the packet is too
// short.
std::int64_t read16(const Bytes& p, std::size_t at) {
  if (p.size() < at + 2) return 0;
  return (std::int64_t{p[at]} << 8) | std::int64_t{p[at + 1]};
}
std::int64_t arg_byte(const Bytes& p, std::size_t at) { return p.size() > at ? p[at] : 0; }

std::unique_ptr<VirtualUnit::Codes> codes_for(VirtualFamily family);

}  // namespace

namespace {

std::unique_ptr<VirtualUnit::Codes> codes_for(VirtualFamily family) {
  // Fills the table for one family from its own protocol class. What a case does not assign keeps
  // -1 or stays an empty set, which is how a missing command is expressed; a new command needs its
  // field here and its branch in handle.
  auto c = std::make_unique<VirtualUnit::Codes>();
  switch (family) {
    case VirtualFamily::HEAD: {
      using H = LibHeadModule;
      const H h;
      c->status = code_of([](Cells& p, Cells& l) { H::status_get(p, l); });
      c->version = code_of([](Cells& p, Cells& l) { H::head_version_get(p, l); });
      c->settings_read = code_of([](Cells& p, Cells& l) { H::settings_get(p, l); });
      c->numeric_read = code_of([](Cells& p, Cells& l) { H::numeric_control_read(p, l, 255); });
      c->buzzer_set = code_of([](Cells& p, Cells& l) { H::settings_buzzer_muted_set(p, l, 1); });
      c->trigger_set = code_of([](Cells& p, Cells& l) { H::settings_trigger_duration_set(p, l, 1); });
      c->auto_off_set = code_of([](Cells& p, Cells& l) { H::settings_auto_power_off_set(p, l, 1); });
      c->live_set = code_of([](Cells& p, Cells& l) { H::settings_live_mode_set(p, l, 1); });
      c->store = code_of([](Cells& p, Cells& l) { H::keypose_store(p, l, 0, 0); });
      c->remove = code_of([](Cells& p, Cells& l) { H::keypose_delete(p, l, 0); });
      c->remote_store = code_of([](Cells& p, Cells& l) { H::remote_position_store(p, l, 0, 0); });
      c->remote_remove = code_of([](Cells& p, Cells& l) { H::remote_position_delete(p, l, 0); });
      c->abort = code_of([](Cells& p, Cells& l) { H::keypose_abort(p, l); });
      c->remote_version = code_of([](Cells& p, Cells& l) { H::remote_version_get(p, l); });
      c->configuration = code_of([](Cells& p, Cells& l) { H::configuration_set(p, l, DdvSetup::PAN_TILT); });
      const std::vector<std::int64_t> mac(6, 0);
      c->add_pan_module = code_of([&](Cells& p, Cells& l) { H::add_pan_module_to_vev_ada(p, l, mac, 0); });
      c->drives = {code_of([](Cells& p, Cells& l) { H::manual_pan_tilt(p, l, 0, 0); }),
                   code_of([&](Cells& p, Cells& l) { h.manual_slide(p, l, 0); }),
                   code_of([&](Cells& p, Cells& l) { h.manual_jib_pan_tilt(p, l, 0, 0); }),
                   code_of([](Cells& p, Cells& l) { H::dolly_free_move(p, l, 0, 0); })};
      c->moves = {code_of([](Cells& p, Cells& l) { H::keypose_move(p, l, {}); }),
                  code_of([](Cells& p, Cells& l) { H::remote_position_move(p, l, {}); }),
                  code_of([](Cells& p, Cells& l) { H::numeric_control_pan_move(p, l, 0); })};
      c->gimbal = code_of([](Cells& p, Cells& l) { firmware_only::gimbal_recenter(p, l); });
      c->status_type = LibHeadModuleMk2BleResponse::GENERAL_STATUS.value();
      c->settings_type = LibHeadModuleMk2BleResponse::SETTINGS.value();
      c->version_type = LibHeadModuleMk2BleResponse::HEAD_VERSION.value();
      c->numeric_type = LibHeadModuleMk2BleResponse::NUMERIC_VALUE_READOUT.value();
      c->remote_version_type = LibHeadModuleMk2BleResponse::REMOTE_VERSION.value();
      break;
    }
    // Slide modules get no remote store, remote version, pan module or gimbal code here, so such
    // frames are rejected as unknown.
    case VirtualFamily::SLIDE_MODULE: {
      const LibSlideModule s;
      c->status = code_of([&](Cells& p, Cells& l) { s.status_get(p, l); });
      c->version = code_of([&](Cells& p, Cells& l) { s.version_info_get(p, l); });
      c->settings_read = code_of([&](Cells& p, Cells& l) { s.settings_read(p, l); });
      c->numeric_read = code_of([&](Cells& p, Cells& l) { s.numeric_control_read(p, l, 255); });
      c->buzzer_set = code_of([&](Cells& p, Cells& l) { s.settings_buzzer_muted_set(p, l, 1); });
      c->trigger_set = code_of([&](Cells& p, Cells& l) { s.settings_trigger_duration_set(p, l, 1); });
      c->auto_off_set = code_of([&](Cells& p, Cells& l) { s.settings_auto_power_off_set(p, l, 1); });
      c->live_set = code_of([&](Cells& p, Cells& l) { s.settings_live_mode_set(p, l, 1); });
      c->store = code_of([&](Cells& p, Cells& l) { s.store_location(p, l, 0, 0); });
      c->remove = code_of([&](Cells& p, Cells& l) { s.delete_location(p, l, 0); });
      c->abort = code_of([&](Cells& p, Cells& l) { s.abort_motion(p, l); });
      c->configuration =
          code_of([&](Cells& p, Cells& l) { s.configuration_set(p, l, LibSlideModuleDdvSetup::at_position(0)); });
      c->drives = {code_of([&](Cells& p, Cells& l) { s.manual_slide_fixed_reflex(p, l, 0); }),
                   code_of([&](Cells& p, Cells& l) { s.manual_slide(p, l, 0, 0); })};
      c->moves = {code_of([&](Cells& p, Cells& l) { s.slide(p, l, {}); }),
                  code_of([&](Cells& p, Cells& l) { s.numeric_control_slider_move(p, l, 0); })};
      c->status_type = LibSlideModuleSliderBleResponse::GENERAL_STATUS.value();
      c->settings_type = LibSlideModuleSliderBleResponse::CONFIGURATION.value();
      c->version_type = LibSlideModuleSliderBleResponse::VERSION.value();
      c->numeric_type = LibSlideModuleSliderBleResponse::NUMERIC_DATA_RESPONSE.value();
      break;
    }
    case VirtualFamily::JIB: {
      const LibJib j;
      c->status = code_of([&](Cells& p, Cells& l) { j.status_get(p, l); });
      c->version = code_of([&](Cells& p, Cells& l) { j.version_info_get(p, l); });
      c->settings_read = code_of([&](Cells& p, Cells& l) { j.settings_read(p, l); });
      c->numeric_read = code_of([&](Cells& p, Cells& l) { j.numeric_control_read(p, l, 255); });
      c->buzzer_set = code_of([&](Cells& p, Cells& l) { j.settings_buzzer_muted_set(p, l, 1); });
      c->trigger_set = code_of([&](Cells& p, Cells& l) { j.settings_trigger_duration_set(p, l, 1); });
      c->auto_off_set = code_of([&](Cells& p, Cells& l) { j.settings_auto_power_off_set(p, l, 1); });
      c->live_set = code_of([&](Cells& p, Cells& l) { j.settings_live_mode_set(p, l, 1); });
      c->store = code_of([&](Cells& p, Cells& l) { j.store_location(p, l, 0, 0); });
      c->remove = code_of([&](Cells& p, Cells& l) { j.delete_location(p, l, 0); });
      c->abort = code_of([&](Cells& p, Cells& l) { j.abort_motion(p, l); });
      c->remote_version = code_of([&](Cells& p, Cells& l) { j.remote_version_get(p, l); });
      c->configuration = code_of([&](Cells& p, Cells& l) { j.configuration_set(p, l, DdvSetup::JIB_ONLY); });
      const std::vector<std::int64_t> mac(6, 0);
      c->add_pan_module = code_of([&](Cells& p, Cells& l) { j.add_pan_module_to_vev_ada(p, l, mac, 0); });
      c->drives = {code_of([&](Cells& p, Cells& l) { j.manual_slide_fixed_reflex(p, l, 0); }),
                   code_of([&](Cells& p, Cells& l) { j.manual_slide(p, l, 0, 0); }),
                   code_of([&](Cells& p, Cells& l) { j.manual_jib_pan_tilt(p, l, 0, 0); })};
      c->moves = {code_of([&](Cells& p, Cells& l) { j.slide(p, l, {}); }),
                  code_of([&](Cells& p, Cells& l) { j.numeric_control_slider_move(p, l, 0); }),
                  code_of([&](Cells& p, Cells& l) { j.numeric_control_jib_daruvuz_pan_move(p, l, 0); }),
                  code_of([&](Cells& p, Cells& l) { j.numeric_control_jib_daruvuz_tilt_move(p, l, 0); })};
      c->status_type = LibJibBleResponse::GENERAL_STATUS.value();
      c->settings_type = LibJibBleResponse::CONFIGURATION.value();
      c->version_type = LibJibBleResponse::VERSION.value();
      c->numeric_type = LibJibBleResponse::NUMERIC_DATA_RESPONSE.value();
      c->remote_version_type = LibJibBleResponse::REMOTE_VERSION.value();
      break;
    }
    // There is no auto power-off command for the dolly; its settings reply carries the power LED
    // brightness in that place.
    case VirtualFamily::DOLLY: {
      const LibDolly d;
      c->status = code_of([&](Cells& p, Cells& l) { d.status_get(p, l); });
      c->version = code_of([&](Cells& p, Cells& l) { d.version_info_get(p, l); });
      c->settings_read = code_of([&](Cells& p, Cells& l) { d.settings_read(p, l); });
      c->numeric_read = code_of([&](Cells& p, Cells& l) { d.numeric_control_read(p, l, 255); });
      c->buzzer_set = code_of([&](Cells& p, Cells& l) { d.settings_buzzer_muted_set(p, l, 1); });
      c->trigger_set = code_of([&](Cells& p, Cells& l) { d.settings_trigger_duration_set(p, l, 1); });
      c->live_set = code_of([&](Cells& p, Cells& l) { d.settings_live_mode_set(p, l, 1); });
      c->store = code_of([&](Cells& p, Cells& l) { d.store_location(p, l, 0, 0); });
      c->remove = code_of([&](Cells& p, Cells& l) { d.delete_location(p, l, 0); });
      c->abort = code_of([&](Cells& p, Cells& l) { d.abort_motion(p, l); });
      c->configuration = code_of([&](Cells& p, Cells& l) { d.configuration_set(p, l, DdvSetup::DOLLY_ONLY); });
      c->drives = {code_of([&](Cells& p, Cells& l) { d.manual_slide_fixed_reflex(p, l, 0); }),
                   code_of([&](Cells& p, Cells& l) { d.free_move(p, l, 0, 0); })};
      c->moves = {code_of([&](Cells& p, Cells& l) { d.slide(p, l, {}); }),
                  code_of([&](Cells& p, Cells& l) { d.numeric_control_slider_move(p, l, 0); })};
      c->status_type = LibDollyDollyBleResponse::GENERAL_STATUS.value();
      c->settings_type = LibDollyDollyBleResponse::SETTINGS.value();
      c->version_type = LibDollyDollyBleResponse::VERSION.value();
      c->numeric_type = LibDollyDollyBleResponse::NUMERIC_DATA_RESPONSE.value();
      break;
    }
    // Of the settings writes the focus motor takes auto power-off alone, and it has no planned
    // moves: `moves` stays empty, so its motion comes from drives or from start_move.
    case VirtualFamily::FOCUS_MOTOR: {
      const LibDorazOvir f;
      c->status = code_of([&](Cells& p, Cells& l) { f.status_get(p, l); });
      c->version = code_of([&](Cells& p, Cells& l) { f.version_info_get(p, l); });
      c->settings_read = code_of([&](Cells& p, Cells& l) { f.settings_read(p, l); });
      c->numeric_read = code_of([&](Cells& p, Cells& l) { f.numeric_control_read(p, l, 255); });
      c->auto_off_set = code_of([&](Cells& p, Cells& l) { f.settings_auto_power_off_set(p, l, 1); });
      c->store = code_of([&](Cells& p, Cells& l) { f.keypose_store(p, l, 0, 0); });
      c->remove = code_of([&](Cells& p, Cells& l) { f.keypose_delete(p, l, 0); });
      c->abort = code_of([&](Cells& p, Cells& l) { f.motion_abort(p, l); });
      c->configuration =
          code_of([&](Cells& p, Cells& l) { f.configuration_set(p, l, LibDorazOvirDdvSetup::at_position(0)); });
      c->drives = {code_of([&](Cells& p, Cells& l) { f.manual_slide_fixed_reflex(p, l, 0); }),
                   code_of([&](Cells& p, Cells& l) { f.manual_slide(p, l, 0, 0); })};
      c->status_type = LibDorazOvirBleResponse::GENERAL_STATUS.value();
      c->settings_type = LibDorazOvirBleResponse::SETTINGS.value();
      c->version_type = LibDorazOvirBleResponse::VERSION.value();
      c->numeric_type = LibDorazOvirBleResponse::NUMERIC_DATA_RESPONSE.value();
      break;
    }
    // The tripod has no numeric readout, slots or configuration command, which is why slot_count
    // gives 0 and numeric_reply gives an empty packet for it.
    case VirtualFamily::TRIPOD: {
      const LibTripod t;
      c->status = code_of([&](Cells& p, Cells& l) { t.status_get(p, l); });
      c->version = code_of([&](Cells& p, Cells& l) { t.version_get(p, l); });
      c->settings_read = code_of([&](Cells& p, Cells& l) { t.settings_get(p, l); });
      c->buzzer_set = code_of([&](Cells& p, Cells& l) { t.settings_buzzer_muted_set(p, l, true); });
      c->trigger_set = code_of([&](Cells& p, Cells& l) { t.settings_trigger_duration_set(p, l, 1); });
      c->auto_off_set = code_of([&](Cells& p, Cells& l) { t.settings_auto_power_off_set(p, l, 1); });
      c->abort = code_of([&](Cells& p, Cells& l) { t.motion_abort(p, l); });
      c->drives = {code_of([&](Cells& p, Cells& l) { t.tripod_move(p, l, 0); })};
      c->status_type = LibTripodBleResponse::GENERAL_STATUS.value();
      c->settings_type = LibTripodBleResponse::SETTINGS.value();
      c->version_type = LibTripodBleResponse::VERSION.value();
      break;
    }
  }
  return c;
}

// Slots the general status of each family can show.
int slot_count(VirtualFamily family) {
  // These counts match the mask bits status_reply spreads over its cells: 8 + 8 for the head, 6
  // for the focus motor, and 12 for the slide module (3 + 8 + 1), the jib (3 + 3 + 6) and the
  // dolly (8 + 4). Change both together.
  switch (family) {
    case VirtualFamily::HEAD: return 16;
    case VirtualFamily::FOCUS_MOTOR: return 6;
    case VirtualFamily::TRIPOD: return 0;
    default: return 12;
  }
}

// The raw state byte of a moving unit, by family.
std::int64_t moving_state_byte(VirtualFamily family) {
  // Some families send the state's value and others its position in the list, so value() and
  // index() are not interchangeable here.
  switch (family) {
    case VirtualFamily::HEAD: return LibHeadModuleMk2HeadState::KEYPOSE_MOVING.value();
    case VirtualFamily::SLIDE_MODULE: return LibSlideModuleSliderState::SLIDING.value();
    case VirtualFamily::JIB: return LibJibState::SLIDING.value();
    case VirtualFamily::DOLLY: return LibDollyDollyState::PLANNED_MOVING.index();  // read by position
    case VirtualFamily::FOCUS_MOTOR: return LibDorazOvirState::KEYPOSE_MOVING.index();  // read by position
    case VirtualFamily::TRIPOD: return LibTripodTripodState::MOVING.value();
  }
  return 1;
}

// Whether a head's readout and a jib's carry slide and jib tilt reversed, as the
// codecs undo it.
bool head_flips(const VirtualModel& m) {
  // Both conditions are needed: a remote module of one of the two types below, and a set-up angle
  // estimate of zero or more. Without a remote module type nothing is reversed.
  if (!m.remote_module_type || m.setup_angle_estimation_deg < 0.0) return false;
  return *m.remote_module_type == LibHeadModuleMk2RemoteDeviceType::VEV_ADA.value() ||
         *m.remote_module_type == LibHeadModuleMk2RemoteDeviceType::VEV_ADA_MK2.value();
}

// Fills three cells. Hardware major and minor share the first, four bits each, so 2.3 becomes
// 0x23; the firmware numbers take a byte each.
void put_versions(std::vector<std::int64_t>& c, std::size_t at, const VirtualVersions& v) {
  c[at] = ((v.hardware_major & 15) << 4) | (v.hardware_minor & 15);
  c[at + 1] = v.firmware_major & 0xFF;
  c[at + 2] = v.firmware_minor & 0xFF;
}

}  // namespace

// ---------------------------------------------------------------- replies

Bytes VirtualUnit::close_reply(std::vector<std::int64_t> cells) {
  // Turns cells into bytes and appends their sum, high byte first. The sum is taken over the
  // masked bytes, so it matches what is sent even for a cell outside 0 to 255. Cells 1, 2, 255 add
  // up to 258 and give 1, 2, 255, 1, 2. A reply has no length byte, unlike a command frame.
  std::uint64_t sum = 0;
  Bytes out;
  out.reserve(cells.size() + 2);
  for (std::int64_t c : cells) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    sum += static_cast<std::uint64_t>(c & 0xFF);
  }
  out.push_back(static_cast<std::uint8_t>((sum >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  return out;
}

Bytes VirtualUnit::status_reply(const VirtualModel& m) const {
  // A resting unit reports state 0. While it moves, a state the test put in the model wins over
  // the family's usual one.
  const std::int64_t state = m.moving ? m.moving_state.value_or(moving_state_byte(family_)) : 0;
  const std::uint32_t slots = m.keypose_slots;
  std::vector<std::int64_t> c;
  switch (family_) {
    case VirtualFamily::HEAD: {
      c.assign(120, 0);
      c[1] = state;
      // Slots 0 to 7 go here and slots 8 to 15 into cell 106, so slot 9 shows as bit 1 of cell
      // 106. The remote position slots are split the same way over cells 10 and 107.
      c[2] = bits_of(slots, 0, 8);
      c[106] = bits_of(slots, 8, 8);
      c[3] = (m.remote_module_type ? 0x08 : 0) | (m.focus_motor ? 0x04 : 0);
      c[31] = m.lens_ends_learned ? 1 : 0;
      c[95] = m.focus_motor_referenced ? 1 : 0;
      c[6] = m.setup.value();
      c[10] = bits_of(m.remote_position_slots, 0, 8);
      c[107] = bits_of(m.remote_position_slots, 8, 8);
      // The head reports its battery in four bits, so the percentage is scaled to 0 to 15 and
      // rounded: 80 becomes 12, 50 becomes 8. A test that compares percentages has to allow for
      // the lost steps.
      c[17] = std::llround(static_cast<double>(m.battery_percent) * 15.0 / 100.0) & 15;
      c[21] = m.remote_module_type.value_or(0);
      put16(c, 27, tenths(m.setup_angle_estimation_deg));
      c[108] = m.start_pose;
      c[109] = m.current_pose;
      c[7] = m.ui_state & 7;
      c[118] = m.head_flags & 0xFF;
      c[18] = (m.path_valid ? 0x01 : 0) | (m.path_disturbed ? 0x04 : 0);
      c[19] = m.path_type;
      c[20] = m.path_create_state;
      break;
    }
    case VirtualFamily::SLIDE_MODULE:
    case VirtualFamily::JIB: {
      // Slide module and jib share the first cells and the three lowest slot bits in cell 7, but
      // place the remaining nine differently.
      c.assign(25, 0);
      c[1] = state;
      c[2] = m.battery_percent;
      c[7] = bits_of(slots, 0, 3);
      // The relative position is sent in 1/8000 steps: 0.5 becomes 4000, written as 15, 160.
      put16(c, 8, std::llround(m.slide_relative * 8000.0));
      c[10] = m.start_pose;
      c[11] = m.current_pose;
      c[14] = m.setup.value();
      if (family_ == VirtualFamily::SLIDE_MODULE) {
        c[22] = bits_of(slots, 3, 8);
        c[24] = bits_of(slots, 11, 1);
      } else {
        // Slots 3 to 5 sit in the top three bits of this cell, so slot 3 alone reads as 0x20;
        // slots 6 to 11 follow in cell 24.
        c[15] = bits_of(slots, 3, 3) << 5;
        put16(c, 19, tenths(m.setup_angle_estimation_deg));
        c[24] = bits_of(slots, 6, 6);
      }
      break;
    }
    case VirtualFamily::DOLLY: {
      c.assign(17, 0);
      // The dolly swaps the order the other small families use: battery before state, and current
      // pose before start pose.
      c[1] = m.battery_percent;
      c[2] = state;
      c[4] = m.current_pose;
      c[5] = m.start_pose;
      c[7] = m.setup.index();  // the dolly reads its layout by position
      // Cell 6 gathers flags from two statements, so both must OR into it; a plain assignment in
      // the second would lose the power mode bit.
      if (m.power_mode_enabled) c[6] |= 0x20;
      c[6] |= (m.path_disturbed ? 0x02 : 0) | (m.path_valid ? 0x04 : 0);
      c[8] = m.path_create_state;
      c[12] = m.path_type;  // by position, which equals the value
      c[9] = bits_of(slots, 0, 8);
      c[16] = bits_of(slots, 8, 4);
      break;
    }
    case VirtualFamily::FOCUS_MOTOR: {
      c.assign(13, 0);
      c[1] = state;
      c[2] = m.battery_percent;
      c[9] = bits_of(slots, 0, 6);
      // Both poses share one byte, the start in the high four bits: start 2 and current 5 give
      // 0x25. Poses above 15 lose their upper bits.
      c[10] = ((m.start_pose & 15) << 4) | (m.current_pose & 15);
      break;
    }
    case VirtualFamily::TRIPOD: {
      c.assign(5, 0);
      c[1] = state;
      // The tripod's battery is in hundredths of a percent: 80 becomes 8000, written as 31, 64.
      put16(c, 2, m.battery_percent * 100);
      break;
    }
  }
  // Written last because each case above replaces the whole vector with assign. The checksum in
  // close_reply has to come after it.
  c[0] = codes_->status_type;
  return close_reply(std::move(c));
}

// Each family has its own width and place for the same settings. The trigger duration, for one, is
// 16 bits for the head and the tripod but 32 bits for the slide module, jib and dolly, so a larger
// value is cut for the first two.
Bytes VirtualUnit::settings_reply(const VirtualModel& m) const {
  std::vector<std::int64_t> c;
  const std::int64_t muted = m.buzzer_muted ? 1 : 0;
  switch (family_) {
    case VirtualFamily::HEAD:
      c.assign(33, 0);
      c[1] = muted;
      put16(c, 8, m.trigger_duration_ms);
      put32(c, 14, m.auto_power_off);
      c[32] = m.live_mode ? 1 : 0;
      break;
    case VirtualFamily::SLIDE_MODULE:
    case VirtualFamily::JIB:
      // The jib's reply is four cells longer, and live mode takes its last cell, 14 instead of 10.
      // The cells between stay 0.
      c.assign(family_ == VirtualFamily::JIB ? 15 : 11, 0);
      c[1] = muted;
      put32(c, 2, m.trigger_duration_ms);
      put32(c, 6, m.auto_power_off);
      c[family_ == VirtualFamily::JIB ? 14 : 10] = m.live_mode ? 1 : 0;
      break;
    case VirtualFamily::DOLLY:
      c.assign(11, 0);
      c[1] = muted;
      put32(c, 2, m.trigger_duration_ms);
      put32(c, 6, m.power_led_brightness);
      c[10] = m.live_mode ? 1 : 0;
      break;
    case VirtualFamily::FOCUS_MOTOR:
      c.assign(5, 0);
      put32(c, 1, m.auto_power_off);
      break;
    case VirtualFamily::TRIPOD:
      c.assign(6, 0);
      c[1] = muted;
      put16(c, 2, m.auto_power_off);
      put16(c, 4, m.trigger_duration_ms);
      break;
  }
  c[0] = codes_->settings_type;
  return close_reply(std::move(c));
}

// One layout serves all families: the type, three version cells, then the three parts of the
// unique id from low to high, 1 + 3 + 12 = 16 cells.
Bytes VirtualUnit::version_reply(const VirtualModel& m) const {
  std::vector<std::int64_t> c(16, 0);
  c[0] = codes_->version_type;
  put_versions(c, 1, m.versions);
  put32(c, 4, m.versions.unique_id_low);
  put32(c, 8, m.versions.unique_id_mid);
  put32(c, 12, m.versions.unique_id_high);
  return close_reply(std::move(c));
}

Bytes VirtualUnit::numeric_reply(const VirtualModel& m, std::int64_t index) const {
  // Index 255 reads the present pose and any other index a stored one. A slot nothing was stored
  // in answers with a default pose rather than with an error.
  VirtualPose p = m.pose;
  if (index != CURRENT_POSITION) {
    const auto it = m.stored_poses.find(index);
    p = it != m.stored_poses.end() ? it->second : VirtualPose{};
  }
  std::vector<std::int64_t> c;
  switch (family_) {
    case VirtualFamily::HEAD: {
      // Slide and jib tilt are sent reversed when head_flips says so: a slide of 10 cm then goes
      // out as -10000, the bytes 255, 255, 216, 240.
      const double flip = head_flips(m) ? -1.0 : 1.0;
      c.assign(30, 0);
      put32(c, 2, milli(p.pan_deg));
      put32(c, 6, milli(p.tilt_deg));
      put32(c, 10, milli(p.focus_cm));
      put32(c, 14, milli(p.slide_cm * flip));
      put32(c, 18, milli(p.jib_pan_deg));
      put32(c, 22, milli(p.jib_tilt_deg * flip));
      put32(c, 26, milli(p.focus_percent));
      break;
    }
    case VirtualFamily::SLIDE_MODULE:
    case VirtualFamily::DOLLY:
      c.assign(6, 0);
      put32(c, 2, milli(p.slide_cm));
      break;
    case VirtualFamily::JIB: {
      // The jib reverses slide and tilt while its set-up angle estimate is not negative.
      const double flip = m.setup_angle_estimation_deg >= 0.0 ? -1.0 : 1.0;
      c.assign(14, 0);
      put32(c, 2, milli(p.slide_cm * flip));
      put32(c, 6, milli(p.jib_pan_deg));
      put32(c, 10, milli(p.jib_tilt_deg * flip));
      break;
    }
    case VirtualFamily::FOCUS_MOTOR:
      c.assign(10, 0);
      put32(c, 2, milli(p.focus_cm));
      put32(c, 6, milli(p.focus_percent));
      break;
    case VirtualFamily::TRIPOD:
      return {};
  }
  c[0] = codes_->numeric_type;
  // The asked index is sent back, so a reader can tell which readout this is.
  c[1] = index & 0xFF;
  return close_reply(std::move(c));
}

Bytes VirtualUnit::remote_version_reply(const VirtualModel& m) const {
  // Places without a remote in the model are filled with a default one, so a short or empty list
  // never reads out of range.
  const auto remote = [&](std::size_t k) { return k < m.remotes.size() ? m.remotes[k] : VirtualRemote{}; };
  std::vector<std::int64_t> c;
  if (family_ == VirtualFamily::HEAD) {
    // The head reports five places in any case, 17 cells each after the two leading cells: place 0
    // starts at cell 2, place 1 at 19, and the whole is 87 cells. Cell b + 1 of each place stays
    // 0.
    c.assign(2 + 17 * 5, 0);
    for (std::size_t k = 0; k < 5; ++k) {
      const VirtualRemote r = remote(k);
      const std::size_t b = 2 + 17 * k;
      c[b] = r.type;
      c[b + 2] = ((r.versions.hardware_major & 15) << 4) | (r.versions.hardware_minor & 15);
      c[b + 3] = r.versions.firmware_major & 0xFF;
      c[b + 4] = r.versions.firmware_minor & 0xFF;
      put32(c, b + 5, r.versions.unique_id_low);
      put32(c, b + 9, r.versions.unique_id_mid);
      put32(c, b + 13, r.versions.unique_id_high);
    }
  } else if (family_ == VirtualFamily::JIB) {
    // The jib reports the first remote alone, in the same layout as the head's place 0.
    const VirtualRemote r = remote(0);
    c.assign(19, 0);
    c[2] = r.type;
    c[4] = ((r.versions.hardware_major & 15) << 4) | (r.versions.hardware_minor & 15);
    c[5] = r.versions.firmware_major & 0xFF;
    c[6] = r.versions.firmware_minor & 0xFF;
    put32(c, 7, r.versions.unique_id_low);
    put32(c, 11, r.versions.unique_id_mid);
    put32(c, 15, r.versions.unique_id_high);
  } else {
    return {};
  }
  c[0] = codes_->remote_version_type;
  c[1] = m.remote_ready;
  return close_reply(std::move(c));
}

// Only heads confirm a store, with a type that differs between keyposes and remote positions; for
// the others the packet is empty, so callers must check the family before sending it.
Bytes VirtualUnit::store_ack_reply(std::int64_t index, std::int64_t unique_id, bool remote) const {
  if (family_ != VirtualFamily::HEAD) return {};
  std::vector<std::int64_t> c(6, 0);
  c[0] = remote ? LibHeadModuleMk2BleResponse::REMOTE_POSITION_UNIQUE_ID_RESPONSE.value()
                : LibHeadModuleMk2BleResponse::KEYPOSE_UNIQUE_ID_RESPONSE.value();
  c[1] = index & 0xFF;
  put32(c, 2, unique_id);
  return close_reply(std::move(c));
}

Bytes VirtualUnit::ioctl_status_reply(const VirtualModel& m) {
  std::vector<std::int64_t> c(12, 0);
  c[0] = LibDaderuvidDoreResponse::IOCTL_STATUS.value();
  put16(c, 1, m.group_id);
  c[3] = m.group_member_dev[0].value();
  c[4] = m.group_member_dev[1].value();
  c[5] = m.group_member_conf[0].value();
  c[6] = m.group_member_conf[1].value();
  c[7] = m.wifi_state.value();
  c[8] = m.wifi_channel;
  c[9] = m.auto_connect ? 1 : 0;
  c[10] = m.versions.esp32_major & 0xFF;
  c[11] = m.versions.esp32_minor & 0xFF;
  return close_reply(std::move(c));
}

Bytes VirtualUnit::canbus_info_reply(const VirtualModel& m) {
  return close_reply({LibDaderuvidDoreResponse::CANBUS_INFO_READOUT.value(), m.pair_state.value(),
                      m.pair_error.value()});
}

// ---------------------------------------------------------------- the unit

std::shared_ptr<VirtualUnit> VirtualUnit::create(VirtualFamily family) { return create(family, Options{}); }

// The unit must be owned by a shared_ptr, because attach asks for weak_from_this. The thread
// starts after construction is complete and holds a plain pointer: it does not keep the unit
// alive, and the destructor has to stop it before the members go.
std::shared_ptr<VirtualUnit> VirtualUnit::create(VirtualFamily family, Options options) {
  auto unit = std::shared_ptr<VirtualUnit>(new VirtualUnit(family, std::move(options)));
  unit->delay_thread_ = std::thread([unit = unit.get()] { unit->delay_loop(); });
  return unit;
}

// Members are initialised in the order the class declares them. data_codes_ is computed from
// codes_, so codes_ must be declared before it. Heads and tripods keep the model's default set-up.
VirtualUnit::VirtualUnit(VirtualFamily family, Options options)
    : family_(family), codes_(codes_for(family)), data_codes_(codes_->data_codes()), options_(std::move(options)) {
  switch (family) {
    case VirtualFamily::SLIDE_MODULE: model_.setup = DdvSetup::SLIDE_ONLY; break;
    case VirtualFamily::DOLLY: model_.setup = DdvSetup::DOLLY_ONLY; break;
    case VirtualFamily::JIB: model_.setup = DdvSetup::JIB_DARUVUZ_ONLY; break;
    case VirtualFamily::FOCUS_MOTOR: model_.setup = DdvSetup::FOLLOW_FOCUS_ONLY; break;
    default: break;
  }
}

VirtualUnit::~VirtualUnit() { shutdown(); }

// stopping_ is set before the signals, or the delay thread could wake, find nothing to stop for,
// clear wake_ and sleep on. stop_ ends a delay in progress and wake_ ends the idle wait. Replies
// still queued are dropped. A second call finds nothing left to join, and a call on the delay
// thread skips the join, since a thread cannot join itself.
void VirtualUnit::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    delayed_.clear();
  }
  stop_.set();
  wake_.set();
  if (delay_thread_.joinable() && delay_thread_.get_id() != std::this_thread::get_id()) delay_thread_.join();
}

// The channel on which the family takes the CAN bus commands: the data channel for heads and slide
// modules, the control channel for the others.
Channel VirtualUnit::universal_channel() const {
  return family_ == VirtualFamily::HEAD || family_ == VirtualFamily::SLIDE_MODULE ? Channel::DATA
                                                                                   : Channel::IO_CTRL;
}

// Neither side owns the other: the unit holds the link weakly and the handler holds the unit
// weakly, so there is no ownership cycle and a write after the unit is gone does nothing. The
// caller must keep both alive.
void VirtualUnit::attach(const std::shared_ptr<FakeDeviceLink>& link) {
  link_ = link;
  link->set_write_handler([weak = weak_from_this()](Channel channel, const Bytes& packet) {
    if (const auto unit = weak.lock()) unit->on_write(channel, packet);
  });
}

VirtualModel VirtualUnit::model() const {
  std::lock_guard lock(mutex_);
  return model_;
}

// The unit moves for `polls` status replies: with 2, the first and second poll still say moving,
// and the third ends the move and reports the rest state. A target, if given, becomes the pose at
// that moment and not gradually.
void VirtualUnit::start_move(int polls, std::optional<VirtualPose> target) {
  std::lock_guard lock(mutex_);
  model_.moving = true;
  move_polls_left_ = std::max(0, polls);
  move_target_ = target;
}

// Silences one code on one channel. Its frames are still recorded and still change the model; just
// the answers are withheld.
void VirtualUnit::silence(Channel channel, std::int64_t code) {
  std::lock_guard lock(mutex_);
  silenced_.insert({channel, code});
}

void VirtualUnit::unsilence(Channel channel, std::int64_t code) {
  std::lock_guard lock(mutex_);
  silenced_.erase({channel, code});
}

// Faults queue up and each reply sent takes one, in order. Replies of silenced commands never
// reach send, so they use none up.
void VirtualUnit::fault_next(ReplyFault fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}

// A negative or nan delay becomes 0. The delay thread reads the value again as it takes each
// reply, so a change also affects replies already queued but not yet taken.
void VirtualUnit::set_reply_delay(double seconds) {
  std::lock_guard lock(mutex_);
  delay_ = std::max(0.0, seconds);
}

void VirtualUnit::set_options(Options options) {
  std::lock_guard lock(mutex_);
  options_ = std::move(options);
}

// The replies are taken out under the lock but delivered without it, because a receiver that
// reacts by writing to the unit comes back through on_write, which takes mutex_. They go straight
// to deliver, so no further fault or delay applies.
void VirtualUnit::release_held() {
  std::vector<Reply> held;
  {
    std::lock_guard lock(mutex_);
    held.swap(held_);
  }
  for (const auto& reply : held) deliver(reply);
}

std::size_t VirtualUnit::held_replies() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

std::vector<ReceivedFrame> VirtualUnit::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<ReceivedFrame> VirtualUnit::rejected() const {
  std::lock_guard lock(mutex_);
  std::vector<ReceivedFrame> out;
  for (const auto& f : received_) {
    if (!f.problem.empty()) out.push_back(f);
  }
  return out;
}

// Counts accepted frames; one with a problem is left out even if its code byte matches.
std::size_t VirtualUnit::count(Channel channel, std::int64_t code) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& f : received_) n += f.problem.empty() && f.channel == channel && f.code == code ? 1 : 0;
  return n;
}

std::size_t VirtualUnit::status_polls() const {
  std::lock_guard lock(mutex_);
  return status_polls_;
}

// Checks a frame from the outside in, so each test can rely on the one before: at least length,
// code and two checksum bytes, then the length, the checksum and the code. The length byte leaves
// out the checksum, so a 6-byte frame must start with 4. The first failure is kept as the frame's
// problem.
void VirtualUnit::on_write(Channel channel, const Bytes& packet) {
  ReceivedFrame frame{channel, packet, std::nullopt, {}};
  if (packet.size() < 4) {
    frame.problem = fmt::format("a frame of {} bytes is too short", packet.size());
  } else if (packet[0] + std::size_t{2} != packet.size()) {
    frame.problem = fmt::format("the length byte says {} but the frame has {} bytes", packet[0], packet.size());
  } else if (DaderuvidDore::checksum_control(std::span<const std::uint8_t>(packet),
                                             static_cast<std::int64_t>(packet.size())) != 0) {
    frame.problem = "bad checksum";
  } else {
    const std::int64_t code = packet[1];
    // A code is known per channel: the family's own on the data channel, three fixed ones on the
    // control channel, and the CAN bus pair on whichever channel universal_channel names.
    const bool known = (channel == Channel::DATA && data_codes_.count(code) != 0) ||
                       (channel == Channel::IO_CTRL &&
                        (code == ADD_PEER || code == IOCTL_STATUS_GET || code == GROUP_ID_SELF_SET)) ||
                       (channel == universal_channel() && (code == CANBUS_INFO_GET || code == CANBUS_AUTO_PAIR));
    if (!known) {
      frame.problem = fmt::format("unknown command code {} on {}", code, channel_value(channel));
    } else {
      frame.code = code;
    }
  }
  std::vector<Reply> replies;
  bool silent = false;
  {
    std::lock_guard lock(mutex_);
    // Recorded before anything else happens, rejected frames included, so received() shows all
    // that arrived.
    received_.push_back(frame);
    if (!frame.code) return;
    silent = silenced_.count({channel, *frame.code}) != 0;
  }
  // Runs for silenced commands too, so the model changes although no answer goes out. handle and
  // send take mutex_ themselves, which is why it was released above.
  replies = handle(channel, *frame.code, packet);
  if (silent) return;
  for (auto& reply : replies) send(std::move(reply));
}

std::vector<VirtualUnit::Reply> VirtualUnit::handle(Channel channel, std::int64_t code, const Bytes& packet) {
  std::lock_guard lock(mutex_);
  const Codes& c = *codes_;
  VirtualModel& m = model_;
  std::vector<Reply> out;
  const auto data = [&](Bytes bytes) { out.push_back(Reply{Channel::DATA, std::move(bytes)}); };

  if (channel == universal_channel() && (code == CANBUS_INFO_GET || code == CANBUS_AUTO_PAIR)) {
    if (code == CANBUS_AUTO_PAIR) {
      // Starting to pair gives no answer; the progress shows in the info requests that follow.
      pairing_ = true;
      pairing_step_ = 0;
      return out;
    }
    if (pairing_ && !options_.pairing_script.empty()) {
      // Each info request during pairing moves one step through the script and then stays on its
      // last entry: with two entries the third request repeats the second. An empty script leaves
      // the model's pair state alone.
      m.pair_state = options_.pairing_script[std::min(pairing_step_, options_.pairing_script.size() - 1)];
      ++pairing_step_;
    }
    out.push_back(Reply{channel, canbus_info_reply(m)});
    return out;
  }
  // On the control channel only the status request is answered. The group id is stored, and an
  // invitation is kept as the whole frame for tests to inspect.
  if (channel == Channel::IO_CTRL) {
    if (code == IOCTL_STATUS_GET) out.push_back(Reply{Channel::IO_CTRL, ioctl_status_reply(m)});
    if (code == GROUP_ID_SELF_SET) m.group_id = read16(packet, 2);
    if (code == ADD_PEER) m.invitations.push_back(packet);
    return out;
  }

  const std::int64_t a2 = arg_byte(packet, 2);
  const bool remote = code == c.remote_store || code == c.remote_remove;
  if (code == c.status) {
    // The countdowns run before the reply is built, so the reply already shows a move or slot
    // change that this poll completed.
    ++status_polls_;
    after_status_poll();
    data(status_reply(m));
  } else if (code == c.gimbal) {
    // The lock frame is the longer one (its flag at byte 3): it sets or clears
    // the locked bit. Both answer with the status.
    if (packet.size() >= 6 && packet[0] == 4) {
      // Bit 0x40 is the locked flag; the other head flags are left as they were.
      m.head_flags = (packet[3] != 0) ? (m.head_flags | 0x40) : (m.head_flags & ~std::int64_t{0x40});
    }
    data(status_reply(m));
  } else if (code == c.version) {
    data(version_reply(m));
  } else if (code == c.settings_read) {
    data(settings_reply(m));
  } else if (code == c.numeric_read) {
    data(numeric_reply(m, a2));
  } else if (code == c.remote_version) {
    data(remote_version_reply(m));
  } else if (code == c.buzzer_set || code == c.trigger_set || code == c.auto_off_set || code == c.live_set) {
    // The value is the frame's last argument bytes: one byte, or 16/32 bits.
    const std::size_t n = packet.size() - 2;  // bytes before the checksum
    std::int64_t value = 0;
    for (std::size_t i = 2; i < n; ++i) value = (value << 8) | packet[i];
    if (code == c.buzzer_set) m.buzzer_muted = value != 0;
    if (code == c.trigger_set) m.trigger_duration_ms = value;
    if (code == c.auto_off_set) m.auto_power_off = value;
    if (code == c.live_set) m.live_mode = value != 0;
    if (options_.answer_settings_writes) data(settings_reply(m));
  } else if (code == c.store || code == c.remote_store) {
    // The pose is taken at the moment of the store, although the slot shows in the status later.
    // Keyposes and remote positions of the same index share these two entries; the slot masks
    // alone are kept apart.
    m.stored_poses[a2] = m.pose;
    m.unique_ids[a2] = read32(packet, 3);
    pending_slots_.push_back(PendingSlot{remote, a2, true, options_.slot_polls});
    // With no polls to wait for, the change is applied now through the same countdown a poll uses,
    // so a scripted move under way counts down by one as well.
    if (options_.slot_polls == 0) after_status_poll();
    if (options_.store_acks && family_ == VirtualFamily::HEAD) data(store_ack_reply(a2, m.unique_ids[a2], remote));
  } else if (code == c.remove || code == c.remote_remove) {
    pending_slots_.push_back(PendingSlot{remote, a2, false, options_.slot_polls});
    if (options_.slot_polls == 0) after_status_poll();
  } else if (code == c.abort) {
    // An abort leaves the pose where it is: the countdown is switched off, so a move target is not
    // reached.
    m.moving = false;
    move_polls_left_ = -1;
    if (options_.answer_aborts) data(status_reply(m));
  } else if (code == c.configuration) {
    m.setup = DdvSetup::from_value(a2);
  } else if (code == c.add_pan_module) {
    m.invitations.push_back(packet);
  } else if (c.drives.count(code) != 0) {
    bool any = false;
    // Looks at the argument bytes alone, without the two checksum bytes. A drive whose arguments
    // are all zero stops the unit; any other one sets it moving until a further frame changes
    // that.
    for (std::size_t i = 2; i + 2 < packet.size(); ++i) any = any || packet[i] != 0;
    m.moving = any;
    move_polls_left_ = -1;
    if (options_.answer_drives) data(status_reply(m));
  } else if (c.moves.count(code) != 0) {
    m.moving = true;
    move_polls_left_ = options_.move_polls;
    // Clears a target left by start_move, or this move would jump to it at its end.
    move_target_.reset();
  }
  return out;
}

// One status poll passes: scripted moves and slot changes count down. A
// countdown of 0 takes effect at once.
void VirtualUnit::after_status_poll() {
  // The caller must hold mutex_. A countdown of -1 means none is running, so a drive or an abort
  // is not touched here. Slot changes wait in order: with slot_polls 1, the first poll counts down
  // and the second one applies the change.
  VirtualModel& m = model_;
  if (move_polls_left_ >= 0) {
    if (move_polls_left_ == 0) {
      m.moving = false;
      if (move_target_) m.pose = *move_target_;
      move_polls_left_ = -1;
    } else {
      --move_polls_left_;
    }
  }
  const int slots = slot_count(family_);
  std::vector<PendingSlot> still;
  for (auto p : pending_slots_) {
    if (p.polls_left > 0) {
      --p.polls_left;
      still.push_back(p);
      continue;
    }
    // Indices the family cannot show are dropped here. An index comes from a frame byte and can be
    // up to 255, and shifting a 32-bit value by 32 or more is undefined.
    if (p.index < 0 || p.index >= slots) continue;
    std::uint32_t& mask = p.remote ? m.remote_position_slots : m.keypose_slots;
    if (p.store) {
      mask |= 1U << p.index;
    } else if (family_ == VirtualFamily::HEAD) {
      // A head forgets the deleted slot and every later one.
      mask &= (1U << p.index) - 1U;
    } else {
      mask &= ~(1U << p.index);
    }
  }
  pending_slots_ = std::move(still);
}

// Takes at most one queued fault for this reply and reads the delay in the same lock, then works
// without it so that deliver can run freely.
void VirtualUnit::send(Reply reply) {
  std::optional<ReplyFault> fault;
  double delay = 0.0;
  {
    std::lock_guard lock(mutex_);
    if (!faults_.empty()) {
      fault = faults_.front();
      faults_.pop_front();
    }
    delay = delay_;
  }
  if (fault) {
    switch (*fault) {
      case ReplyFault::DUPLICATE: break;
      // Flipping the last byte breaks the checksum and leaves the content whole. The packet must
      // not be empty; close_reply always adds two bytes.
      case ReplyFault::CORRUPT_CHECKSUM: reply.packet.back() ^= 0xFF; break;
      // Cuts both checksum bytes and the last content byte; a packet of three bytes or fewer
      // becomes empty.
      case ReplyFault::TRUNCATE: reply.packet.resize(reply.packet.size() > 3 ? reply.packet.size() - 3 : 0); break;
      case ReplyFault::WRONG_CHANNEL:
        reply.channel = reply.channel == Channel::DATA ? Channel::IO_CTRL : Channel::DATA;
        break;
      case ReplyFault::DROP_CONNECTION:
        if (const auto link = link_.lock()) link->drop_connection();
        // The reply is lost together with the connection.
        return;
      case ReplyFault::HOLD: {
        std::lock_guard lock(mutex_);
        held_.push_back(std::move(reply));
        return;
      }
    }
  }
  // A duplicate goes through the delay twice as well, as two separate entries in the queue.
  const int copies = fault == ReplyFault::DUPLICATE ? 2 : 1;
  for (int i = 0; i < copies; ++i) {
    if (delay > 0.0) {
      std::lock_guard lock(mutex_);
      delayed_.push_back(reply);
      // Set under the same lock as the push, so the delay thread cannot clear the signal between
      // the two and leave the reply lying.
      wake_.set();
    } else {
      deliver(reply);
    }
  }
}

// A reply for a link that is gone or disconnected is dropped without a trace, also when it was
// held or delayed until then.
void VirtualUnit::deliver(const Reply& reply) {
  if (const auto link = link_.lock()) {
    if (link->is_connected()) link->push_notification(reply.channel, reply.packet);
  }
}

// Sends each delayed reply once its delay has passed, in order. The delay is
// waited on the unit's stop signal, so a shutdown ends it at once.
void VirtualUnit::delay_loop() {
  for (;;) {
    wake_.wait();
    Reply next;
    double delay = 0.0;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (delayed_.empty()) {
        // wake_ stays set while replies are queued and is cleared only here, under the lock, once
        // the queue is found empty. Otherwise the loop would spin or miss a reply.
        wake_.clear();
        continue;
      }
      next = delayed_.front();
      delayed_.pop_front();
      delay = delay_;
    }
    // The lock is free during the wait, so the unit goes on taking frames. Replies are waited for
    // one after another, so the delays add up: two queued together with a delay of 0.5 arrive
    // after about 0.5 and 1 second.
    if (stop_.wait(delay)) return;
    deliver(next);
  }
}

}  // namespace daderuvid::testing
