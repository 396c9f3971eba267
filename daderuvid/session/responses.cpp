#include "daderuvid/session/responses.h"

#include <array>
#include <cmath>

#include "daderuvid/failures.h"
#include "daderuvid/logging.h"
#include "daderuvid/pyfmt.h"

namespace daderuvid {

namespace {

// First byte of the accelerometer triple in each family's general status.
constexpr std::int64_t ACCEL_HEAD = 120;
constexpr std::int64_t ACCEL_SLIDE = 25;
constexpr std::int64_t ACCEL_JIB = 25;
constexpr std::int64_t ACCEL_DOLLY = 18;
constexpr std::int64_t ACCEL_TRIPOD = 5;
// The head's general status byte that carries the gimbal flags.
constexpr std::int64_t GIMBAL_BYTE = 118;
// First byte of the dolly's place on the floor.
constexpr std::int64_t DOLLY_PLACE = 24;
// The two checksum bytes that end every frame.
constexpr std::int64_t SUM_BYTES = 2;
// The head's general status: the layout ends at byte 117; newer heads add byte
// 118 (roll and gimbal flags) and byte 119 (remote battery levels).
constexpr std::size_t HEAD_STATUS_CORE = 118;
constexpr std::size_t HEAD_STATUS_WITHOUT_BATTERIES = 119;
// The wider focus percentage of a head's numeric readout: bytes 26..29.
constexpr std::int64_t FOCUS_PERCENT_FIRST = 26;

constexpr double U32_SPAN = 4294967.296;  // 2^32 / 1000
constexpr double U32_HALF = 2147483.648;  // 2^31 / 1000

// The big-endian two's-complement integer of `size` bytes from `first`.
std::int64_t signed_at(std::span<const std::int64_t> v, std::int64_t first, std::int64_t size) {
  std::uint64_t raw = 0;
  for (std::int64_t i = 0; i < size; ++i) {
    raw = (raw << 8) | (static_cast<std::uint64_t>(v[static_cast<std::size_t>(first + i)]) & 0xFFu);
  }
  const std::uint64_t sign = std::uint64_t{1} << (8 * size - 1);
  const std::uint64_t mask = (size >= 8) ? ~std::uint64_t{0} : ((std::uint64_t{1} << (8 * size)) - 1);
  raw &= mask;
  if (raw & sign) return -static_cast<std::int64_t>((~raw & mask) + 1);
  return static_cast<std::int64_t>(raw);
}

std::int64_t bit_of(std::int64_t byte, int bit) { return ((byte & 0xFF) >> bit) & 1; }

template <class T>
T& as(DeviceState& state, const char* wanted) {
  if (auto* typed = dynamic_cast<T*>(&state)) return *typed;
  throw ArgumentError("got " + std::string(state.type_name()) + ", expected " + wanted +
                      ": the codec and the device state are not from the same family");
}

template <class E>
std::optional<E> walk(std::int64_t type_byte) {
  for (E member : E::members()) {
    if (member.value() == type_byte) return member;
  }
  return std::nullopt;
}

template <class E>
ParseOutcome stored(E kind) {
  return ParseOutcome::stored(std::string(kind.name()));
}

template <class E>
ParseOutcome ignored(E kind) {
  return ParseOutcome::ignored(std::string(kind.name()));
}

double round3(double value) { return pyfmt::round(value, 3); }

// The steps every decoder repeats for a plain reply: a fresh value handed to
// the parser, then stored whole as the field's new value.

// A record, default-made, filled by parse(record).
template <class T, class Parse>
void store_record(StateField<T>& field, Parse parse) {
  T record;
  parse(record);
  field.store(std::move(record));
}

// A list of `size` integers, 0 until the parser writes them.
template <class Parse>
void store_list(StateField<IntList>& field, std::size_t size, Parse parse) {
  IntList list(size, 0);
  parse(list);
  field.store(std::move(list));
}

// One real number that the parser writes into a one-element array.
template <class Parse>
void store_number(StateField<double>& field, Parse parse) {
  std::array<double, 1> out{0.0};
  parse(out);
  field.store(out[0]);
}

// A numeric readout goes to numeric_readout for the live position (index 255)
// and to slot_readout for a stored slot.
template <class S, class R>
void file_readout(S& s, R reading) {
  if (reading.index == LIVE_INDEX) {
    s.numeric_readout.store(std::move(reading));
  } else {
    s.slot_readout.store(std::move(reading));
  }
}

}  // namespace

std::string ParseOutcome::text() const {
  if (type_name && !type_name->empty()) return *type_name;
  return "unrecognised";
}

double signed_cm(double value) {
  if (std::fabs(value) >= U32_HALF) return value > 0 ? value - U32_SPAN : value + U32_SPAN;
  return value;
}

namespace detail {

std::int64_t type_byte(ReplyFrame frame) { return frame.empty() ? -1 : static_cast<std::int64_t>(frame[0]); }

std::vector<std::int64_t> payload(ReplyFrame frame) { return std::vector<std::int64_t>(frame.begin(), frame.end()); }

std::vector<std::int64_t> parser_cells(ReplyFrame frame) {
  const std::size_t keep = frame.size() > SUM_BYTES ? frame.size() - SUM_BYTES : 0;
  return std::vector<std::int64_t>(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(keep));
}

std::optional<Triple> acceleration(std::span<const std::int64_t> v, std::int64_t first) {
  if (first < 0 || static_cast<std::int64_t>(v.size()) < first + 6 + SUM_BYTES) return std::nullopt;
  Triple out{};
  for (std::size_t k = 0; k < 3; ++k) {
    out[k] = static_cast<double>(signed_at(v, first + 2 * static_cast<std::int64_t>(k), 2)) / 100.0;
  }
  return out;
}

std::optional<Triple> head_acceleration(std::span<const std::int64_t> v) { return acceleration(v, ACCEL_HEAD); }

std::optional<Triple> tripod_acceleration(std::span<const std::int64_t> v) {
  std::optional<Triple> reading = acceleration(v, ACCEL_TRIPOD);
  if (reading && *reading == Triple{0.0, 0.0, 0.0}) return std::nullopt;
  return reading;
}

std::pair<std::optional<bool>, std::optional<bool>> gimbal_bits(std::span<const std::int64_t> v) {
  if (static_cast<std::int64_t>(v.size()) <= GIMBAL_BYTE + SUM_BYTES) return {std::nullopt, std::nullopt};
  const std::int64_t flags = v[static_cast<std::size_t>(GIMBAL_BYTE)] & 0xFF;
  return {(flags & 0x20) != 0, (flags & 0x40) != 0};
}

double focus_percent(std::span<const std::int64_t> v, double parsed) {
  if (static_cast<std::int64_t>(v.size()) < FOCUS_PERCENT_FIRST + 4 + SUM_BYTES) return parsed;
  return static_cast<double>(signed_at(v, FOCUS_PERCENT_FIRST, 4)) / 1000.0;
}

std::optional<Triple> dolly_place(std::span<const std::int64_t> v) {
  if (static_cast<std::int64_t>(v.size()) < DOLLY_PLACE + 8 + SUM_BYTES) return std::nullopt;
  return Triple{static_cast<double>(signed_at(v, DOLLY_PLACE, 2)) / 10.0,
                static_cast<double>(signed_at(v, DOLLY_PLACE + 2, 2)) / 10.0,
                static_cast<double>(signed_at(v, DOLLY_PLACE + 4, 4)) / 1000.0};
}

}  // namespace detail

using detail::parser_cells;
using detail::payload;
using detail::type_byte;

// ---------------------------------------------------------------------------
// Registry

const FamilyCodec& FamilyCodec::for_family(DeviceFamily family) {
  static const HeadModuleCodec head;
  static const SlideModuleCodec slide;
  static const DollyCodec dolly;
  static const JibCodec jib;
  static const DorazOvirCodec doraz_ovir;
  static const TripodCodec tripod;
  switch (family) {
    case DeviceFamily::HEAD_MODULE:
      return head;
    case DeviceFamily::SLIDE_MODULE:
      return slide;
    case DeviceFamily::DOLLY:
      return dolly;
    case DeviceFamily::JIB:
      return jib;
    case DeviceFamily::DORAZ_OVIR:
      return doraz_ovir;
    case DeviceFamily::TRIPOD:
      return tripod;
  }
  throw StateError("no reply decoder for this family");
}

// ---------------------------------------------------------------------------
// Head

std::optional<LibHeadModuleMk2BleResponse> HeadModuleCodec::lookup(std::int64_t type_byte) {
  return walk<LibHeadModuleMk2BleResponse>(type_byte);
}

ParseOutcome HeadModuleCodec::apply(ReplyFrame frame, DeviceState& state, const ParseContext& ctx) const {
  const std::optional<LibHeadModuleMk2BleResponse> kind = lookup(type_byte(frame));
  if (!kind) return UNRECOGNISED;
  HeadModuleState& s = as<HeadModuleState>(state, "HeadModuleState");
  LibHeadModule& lib = ctx.libs.head_module();
  const std::vector<std::int64_t> v = payload(frame);
  const std::vector<std::int64_t> cells = parser_cells(frame);
  const std::span<const std::int64_t> p(cells);

  using R = LibHeadModuleMk2BleResponse;
  switch (*kind) {
    case R::HEAD_VERSION:
      store_record(s.version, [&](auto& record) { lib.head_version_parse(p, record); });
      return stored(*kind);
    case R::GENERAL_STATUS: {
      LibHeadModuleMk2Status record;
      if (cells.size() == HEAD_STATUS_WITHOUT_BATTERIES) {
        // Byte 118 without byte 119: the core layout, then the roll flags.
        lib.status_parse(p.first(HEAD_STATUS_CORE), record);
        record.is_roll_connected = bit_of(cells[HEAD_STATUS_CORE], 0);
        record.roll_axis_is_vertical_mode_enabled = bit_of(cells[HEAD_STATUS_CORE], 1);
      } else {
        lib.status_parse(p, record);
      }
      s.general_status.store(std::move(record));
      s.acceleration_ms2.store(detail::head_acceleration(v));
      const auto [connected, locked] = detail::gimbal_bits(v);
      s.gimbal_connected.store(connected);
      s.gimbal_locked.store(locked);
      return stored(*kind);
    }
    case R::KEYPOSE_UNIQUE_ID_RESPONSE:
      store_record(s.keypose_unique_id, [&](auto& record) { lib.keypose_unique_id_parse(p, record); });
      return stored(*kind);
    case R::KEYPOSE_MOVE_DURATION:
      store_number(s.keypose_move_duration_sec, [&](auto& out) { lib.keypose_move_duration_parse(p, out); });
      return stored(*kind);
    case R::TARGET_UNIQUE_ID_RESPONSE:
      store_record(s.target_unique_id, [&](auto& record) { lib.target_unique_id_parse(p, record); });
      return stored(*kind);
    case R::TARGET_TRANSITION_DURATION:
      store_number(s.target_transition_duration_sec, [&](auto& out) { lib.target_transition_duration_parse(p, out); });
      return stored(*kind);
    case R::REMOTE_POSITION_MOVE_DURATION:
      store_number(s.remote_position_move_duration_sec,
                   [&](auto& out) { lib.remote_position_move_duration_parse(p, out); });
      return stored(*kind);
    case R::RECORD_STATUS_RESPONSE:
      store_record(s.record_status, [&](auto& record) { lib.record_status_parse(p, record); });
      return stored(*kind);
    case R::REMOTE_POSITION_UNIQUE_ID_RESPONSE:
      store_record(s.remote_position_unique_id, [&](auto& record) { lib.remote_unique_id_parse(p, record); });
      return stored(*kind);
    case R::TIMELAPSE_STATUS_RESPONSE:
      store_record(s.timelapse_status, [&](auto& record) { lib.timelapse_status_parse(p, record); });
      return stored(*kind);
    case R::TIMELAPSE_FPS_RESPONSE:
      store_number(s.timelapse_fps, [&](auto& fps) { lib.timelapse_fps_parse(p, fps); });
      return stored(*kind);
    case R::LENS_LEARNING_STATUS_RESPONSE:
      store_record(s.lens_learning_status, [&](auto& record) { lib.lens_learn_status_parse(p, record); });
      return stored(*kind);
    case R::SETTINGS:
      store_record(s.settings, [&](auto& record) { lib.settings_parse(p, record, ctx.is_pro(), ctx.has_live_mode); });
      return stored(*kind);
    case R::STOPMOTION_STATUS_RESPONSE:
      store_record(s.stopmotion_status, [&](auto& record) { lib.stopmotion_status_parse(p, record); });
      return stored(*kind);
    case R::MODE360_STATUS_RESPONSE:
      store_record(s.mode360_status, [&](auto& record) { lib.mode360_parse_status(p, record); });
      return stored(*kind);
    case R::REMOTE_FIRMWARE_VERSION_RESPONSE:
      store_record(s.remote_firmware_version, [&](auto& record) { lib.slave_firmware_version_parse(p, record); });
      return stored(*kind);
    case R::REMOTE_DEVICE_TYPE_RESPONSE:
      s.remote_device_type.store(lib.remote_device_type_parse(p));
      return stored(*kind);
    case R::NUMERIC_VALUE_READOUT: {
      std::array<std::int64_t, 3> index{};
      LibHeadModuleMk2DigitalReadout readout;
      lib.numeric_control_parse(p, index, readout);
      readout.focus_percent = detail::focus_percent(v, readout.focus_percent);
      NumericReadout<LibHeadModuleMk2DigitalReadout> reading{index[0], readout};
      file_readout(s, std::move(reading));
      return stored(*kind);
    }
    case R::SEQUENCER_STATUS:
      store_record(s.sequencer_status, [&](auto& record) { lib.sequencer_status_parse(p, record); });
      return stored(*kind);
    case R::STOPMOTION_SHOT_LIST_RESPONSE:
      store_list(s.stopmotion_shot_list, SHOT_LIST_SIZE,
                 [&](auto& shots) { lib.stopmotion_shot_list_parse(p, shots); });
      return stored(*kind);
    case R::REMOTE_VERSION:
      store_record(s.remote_version, [&](auto& record) { lib.remote_version_parse(p, record); });
      s.remote_version_updates.fetch_add(1);
      return stored(*kind);
    case R::CANBUS_INFO_REPONSE_UNIVERSAL:
      s.canbus_info.store(DaderuvidDore::canbus_info_parse(p));
      return stored(*kind);
    case R::VISION_MODULE_SETTINGS_DATA:
      store_record(s.vision_module_settings, [&](auto& record) { lib.vision_settings_data_parse(p, record); });
      return stored(*kind);
    case R::PHONE_MODE_SETTINGS_DATA:
      store_record(s.phone_mode_settings, [&](auto& record) { lib.phone_mode_settings_data_parse(p, record); });
      return stored(*kind);
    default:
      // GUI_RESPONSE, REMOTE_CONTROLLER_VERSION, API_RESPONSE, SDK_REPONSE_UNIVERSAL,
      // NUMERIC_LIMIT_RESPONSE_UNIVERSAL, NUMERIC_VALUE_READOUT_REMOTE_DEVICE,
      // FOCUS_MODULE_UPDATE.
      return ignored(*kind);
  }
}

// ---------------------------------------------------------------------------
// Slide module

std::optional<LibSlideModuleSliderBleResponse> SlideModuleCodec::lookup(std::int64_t type_byte) {
  return walk<LibSlideModuleSliderBleResponse>(type_byte);
}

ParseOutcome SlideModuleCodec::apply(ReplyFrame frame, DeviceState& state, const ParseContext& ctx) const {
  const std::optional<LibSlideModuleSliderBleResponse> kind = lookup(type_byte(frame));
  if (!kind) return UNRECOGNISED;
  SlideModuleState& s = as<SlideModuleState>(state, "SlideModuleState");
  LibSlideModule& lib = ctx.libs.slide_module();
  const std::vector<std::int64_t> v = payload(frame);
  const std::vector<std::int64_t> cells = parser_cells(frame);
  const std::span<const std::int64_t> p(cells);

  using R = LibSlideModuleSliderBleResponse;
  switch (*kind) {
    case R::VERSION:
      store_record(s.version, [&](auto& record) { lib.version_info_parse(p, record); });
      return stored(*kind);
    case R::GENERAL_STATUS:
      store_record(s.general_status, [&](auto& record) { lib.status_parse(p, record); });
      s.acceleration_ms2.store(detail::acceleration(v, ACCEL_SLIDE));
      return stored(*kind);
    case R::TIMELAPSE_STATUS:
      store_record(s.timelapse_status, [&](auto& record) { lib.timelapse_status_parse(p, record); });
      return stored(*kind);
    case R::TIMELAPSE_FPS_READBACK:
      store_number(s.timelapse_fps, [&](auto& fps) { lib.timelapse_fps_parse(p, fps); });
      return stored(*kind);
    case R::CONFIGURATION:
      store_record(s.settings, [&](auto& record) { lib.settings_parse(p, record, ctx.has_live_mode); });
      return stored(*kind);
    case R::SLIDE_POS_UNIQUE_ID_RESPONSE:
      store_list(s.slide_location_unique_id, 3, [&](auto& ids) { lib.unique_id_parse(p, ids); });
      return stored(*kind);
    case R::STOPMOTION_STATUS_RESPONSE:
      store_record(s.stopmotion_status, [&](auto& record) { lib.stopmotion_status_parse(p, record); });
      return stored(*kind);
    case R::STOPMOTION_SHOT_LIST_RESPONSE:
      store_list(s.stopmotion_shot_list, SHOT_LIST_SIZE,
                 [&](auto& shots) { lib.stopmotion_shot_list_parse(p, shots); });
      return stored(*kind);
    case R::NUMERIC_DATA_RESPONSE: {
      std::array<std::int64_t, 3> index{};
      std::array<double, 3> setpoint{};
      lib.numeric_control_parse(p, index, setpoint);
      NumericReadout<double> reading{index[0], round3(setpoint[0])};
      file_readout(s, std::move(reading));
      return stored(*kind);
    }
    case R::CANBUS_INFO_REPONSE_UNIVERSAL:
      s.canbus_info.store(DaderuvidDore::canbus_info_parse(p));
      return stored(*kind);
    default:
      // GUI_RESPONSE, SLIDER_LOCATIONS_READBACK, SDK_REPONSE_UNIVERSAL,
      // NUMERIC_LIMIT_RESPONSE_UNIVERSAL.
      return ignored(*kind);
  }
}

// ---------------------------------------------------------------------------
// Dolly

std::optional<LibDollyDollyBleResponse> DollyCodec::lookup(std::int64_t type_byte) {
  return walk<LibDollyDollyBleResponse>(type_byte);
}

ParseOutcome DollyCodec::apply(ReplyFrame frame, DeviceState& state, const ParseContext& ctx) const {
  const std::optional<LibDollyDollyBleResponse> kind = lookup(type_byte(frame));
  if (!kind) return UNRECOGNISED;
  DollyState& s = as<DollyState>(state, "DollyState");
  LibDolly& lib = ctx.libs.dolly();
  const std::vector<std::int64_t> v = payload(frame);
  const std::vector<std::int64_t> cells = parser_cells(frame);
  const std::span<const std::int64_t> p(cells);

  using R = LibDollyDollyBleResponse;
  switch (*kind) {
    case R::VERSION:
      store_record(s.version, [&](auto& record) { lib.version_info_parse(p, record); });
      return stored(*kind);
    case R::GENERAL_STATUS:
      store_record(s.general_status, [&](auto& record) { lib.status_parse(p, record); });
      s.acceleration_ms2.store(detail::acceleration(v, ACCEL_DOLLY));
      s.floor_place.store(detail::dolly_place(v));
      return stored(*kind);
    case R::KEYPOSE_UNIQUE_ID_RESPONSE:
      store_list(s.keypose_unique_id, 3, [&](auto& ids) { lib.keypose_unique_id_parse(p, ids); });
      return stored(*kind);
    case R::TIMELAPSE_STATUS:
      store_record(s.timelapse_status, [&](auto& record) { lib.timelapse_status_parse(p, record); });
      return stored(*kind);
    case R::STOPMOTION_STATUS:
      store_record(s.stopmotion_status, [&](auto& record) { lib.stopmotion_status_parse(p, record); });
      return stored(*kind);
    case R::MODE360_STATUS_RESPONSE:
      store_record(s.mode360_status, [&](auto& record) { lib.mode360_parse_status(p, record); });
      return stored(*kind);
    case R::STOPMOTION_SHOT_LIST_RESPONSE:
      store_list(s.stopmotion_shot_list, SHOT_LIST_SIZE,
                 [&](auto& shots) { lib.stopmotion_shot_list_parse(p, shots); });
      return stored(*kind);
    case R::SETTINGS:
      store_record(s.settings, [&](auto& record) { lib.settings_parse(p, record, ctx.has_live_mode); });
      return stored(*kind);
    case R::NUMERIC_DATA_RESPONSE: {
      std::array<std::int64_t, 3> index{};
      std::array<double, 3> setpoint{};
      lib.numeric_control_parse(p, index, setpoint);
      // The dolly files every readout as its current one, whatever the index.
      s.numeric_readout.store(NumericReadout<double>{index[0], signed_cm(setpoint[0])});
      return stored(*kind);
    }
    default:
      // GUI_RESPONSE, REMOTE_CONTROLLER_VERSION, SDK_RESPONSE_UNIVERSAL,
      // NUMERIC_LIMIT_RESPONSE_UNIVERSAL.
      return ignored(*kind);
  }
}

// ---------------------------------------------------------------------------
// Jib

std::optional<LibJibBleResponse> JibCodec::lookup(std::int64_t type_byte) { return walk<LibJibBleResponse>(type_byte); }

ParseOutcome JibCodec::apply(ReplyFrame frame, DeviceState& state, const ParseContext& ctx) const {
  const std::optional<LibJibBleResponse> kind = lookup(type_byte(frame));
  if (!kind) return UNRECOGNISED;
  JibState& s = as<JibState>(state, "JibState");
  LibJib& lib = ctx.libs.jib();
  const std::vector<std::int64_t> v = payload(frame);
  const std::vector<std::int64_t> cells = parser_cells(frame);
  const std::span<const std::int64_t> p(cells);

  using R = LibJibBleResponse;
  switch (*kind) {
    case R::VERSION:
      store_record(s.version, [&](auto& record) { lib.version_info_parse(p, record); });
      return stored(*kind);
    case R::GENERAL_STATUS:
      store_record(s.general_status, [&](auto& record) { lib.status_parse(p, record); });
      s.acceleration_ms2.store(detail::acceleration(v, ACCEL_JIB));
      return stored(*kind);
    case R::TIMELAPSE_STATUS:
      store_record(s.timelapse_status, [&](auto& record) { lib.timelapse_status_parse(p, record); });
      return stored(*kind);
    case R::TIMELAPSE_FPS_READBACK:
      store_number(s.timelapse_fps, [&](auto& fps) { lib.timelapse_fps_parse(p, fps); });
      return stored(*kind);
    case R::CONFIGURATION:
      store_record(s.settings, [&](auto& record) { lib.settings_parse(p, record, ctx.has_live_mode); });
      return stored(*kind);
    case R::STOPMOTION_STATUS_RESPONSE:
      store_record(s.stopmotion_status, [&](auto& record) { lib.stopmotion_status_parse(p, record); });
      return stored(*kind);
    case R::NUMERIC_DATA_RESPONSE: {
      std::array<std::int64_t, 1> index{};
      std::array<double, 1> slide{0.0};
      std::array<double, 1> pan{0.0};
      std::array<double, 1> tilt{0.0};
      lib.numeric_control_parse(p, index, slide, pan, tilt);
      // The readings arrive unsigned and, for slide and tilt, possibly negated by
      // the unit's direction rule: fold them back to their signed values.
      const JibNumericReadout reading{index[0], round3(signed_cm(slide[0])), round3(signed_cm(pan[0])),
                                      round3(signed_cm(tilt[0]))};
      file_readout(s, std::move(reading));
      return stored(*kind);
    }
    case R::REMOTE_VERSION:
      store_record(s.remote_version, [&](auto& record) { lib.remote_version_parse(p, record); });
      s.remote_version_updates.fetch_add(1);
      return stored(*kind);
    case R::REMOTE_CONTROLLER_VERSION:
      store_record(s.remote_controller_version, [&](auto& record) { lib.remote_version_parse(p, record); });
      return stored(*kind);
    default:
      // GUI_RESPONSE, VEV_ADA_LOCATIONS_READBACK, SLIDE_POS_UNIQUE_ID_RESPONSE,
      // REMOTE_UPDATE, SDK_REPONSE_UNIVERSAL, NUMERIC_LIMIT_RESPONSE_UNIVERSAL.
      return ignored(*kind);
  }
}

// ---------------------------------------------------------------------------
// Focus motor

std::optional<LibDorazOvirBleResponse> DorazOvirCodec::lookup(std::int64_t type_byte) {
  return walk<LibDorazOvirBleResponse>(type_byte);
}

ParseOutcome DorazOvirCodec::apply(ReplyFrame frame, DeviceState& state, const ParseContext& ctx) const {
  const std::optional<LibDorazOvirBleResponse> kind = lookup(type_byte(frame));
  if (!kind) return UNRECOGNISED;
  DorazOvirState& s = as<DorazOvirState>(state, "DorazOvirState");
  LibDorazOvir& lib = ctx.libs.doraz_ovir();
  const std::vector<std::int64_t> cells = parser_cells(frame);
  const std::span<const std::int64_t> p(cells);

  using R = LibDorazOvirBleResponse;
  switch (*kind) {
    case R::VERSION:
      store_record(s.version, [&](auto& record) { lib.version_info_parse(p, record); });
      return stored(*kind);
    case R::GENERAL_STATUS:
      store_record(s.general_status, [&](auto& record) { lib.status_parse(p, record); });
      return stored(*kind);
    case R::SETTINGS:
      store_record(s.settings, [&](auto& record) { lib.settings_parse(p, record); });
      return stored(*kind);
    case R::LENS_LEARNING_STATUS_RESPONSE:
      store_record(s.lens_learning_status, [&](auto& record) { lib.lens_learn_status_parse(p, record); });
      return stored(*kind);
    case R::KEYPOSE_UNIQUE_ID_RESPONSE:
      store_list(s.keypose_unique_id, 6, [&](auto& ids) { lib.unique_id_parse(p, ids); });
      return stored(*kind);
    case R::NUMERIC_DATA_RESPONSE: {
      std::int64_t index = 0;
      double cm = 0.0;
      double percent = 0.0;
      lib.numeric_control_parse(p, index, cm, percent);
      // The focus motor has no slot readout: every index is filed here.
      s.numeric_readout.store(FocusNumericReadout{.index = index, .focus_cm = cm, .focus_percent = percent});
      return stored(*kind);
    }
    case R::CANBUS_INFO_REPONSE_UNIVERSAL:
      s.canbus_info.store(DaderuvidDore::canbus_info_parse(p));
      return stored(*kind);
    default:
      // GUI_RESPONSE, KEYPOSE_DATA_RESPONSE, REMOTE_CONTROLLER_VERSION,
      // SDK_RESPONSE_UNIVERSAL, NUMERIC_LIMIT_RESPONSE_UNIVERSAL.
      return ignored(*kind);
  }
}

// ---------------------------------------------------------------------------
// Tripod

std::optional<LibTripodBleResponse> TripodCodec::lookup(std::int64_t type_byte) {
  return walk<LibTripodBleResponse>(type_byte);
}

ParseOutcome TripodCodec::apply(ReplyFrame frame, DeviceState& state, const ParseContext& ctx) const {
  const std::optional<LibTripodBleResponse> kind = lookup(type_byte(frame));
  if (!kind) return UNRECOGNISED;
  TripodState& s = as<TripodState>(state, "TripodState");
  LibTripod& lib = ctx.libs.tripod();
  const std::vector<std::int64_t> v = payload(frame);
  const std::vector<std::int64_t> cells = parser_cells(frame);
  const std::span<const std::int64_t> p(cells);

  using R = LibTripodBleResponse;
  switch (*kind) {
    case R::VERSION:
      store_record(s.version, [&](auto& record) { lib.version_parse(p, record); });
      return stored(*kind);
    case R::GENERAL_STATUS:
      store_record(s.general_status, [&](auto& record) { lib.status_parse(p, record); });
      s.acceleration_ms2.store(detail::tripod_acceleration(v));
      return stored(*kind);
    case R::SETTINGS:
      store_record(s.settings, [&](auto& record) { lib.settings_parse(p, record); });
      return stored(*kind);
    default:
      // GUI_RESPONSE, TIMELAPSE_STATUS, REMOTE_CONTROLLER_VERSION,
      // SDK_RESPONSE_UNIVERSAL, NUMERIC_LIMIT_RESPONSE_UNIVERSAL.
      return ignored(*kind);
  }
}

// ---------------------------------------------------------------------------
// Family-independent replies

std::optional<LibDaderuvidDoreResponse> DoreCodec::lookup(std::int64_t type_byte) {
  return walk<LibDaderuvidDoreResponse>(type_byte);
}

ParseOutcome DoreCodec::apply(ReplyFrame frame, DeviceState& state) {
  const std::optional<LibDaderuvidDoreResponse> kind = lookup(type_byte(frame));
  if (!kind) return UNRECOGNISED;
  const std::vector<std::int64_t> cells = parser_cells(frame);
  const std::span<const std::int64_t> p(cells);

  using R = LibDaderuvidDoreResponse;
  switch (*kind) {
    case R::IOCTL_STATUS: {
      LibDaderuvidDoreIoctlStatus status{
          .group_id = 0,
          .group_member_dev = {DdvDevice::NONE, DdvDevice::NONE},
          .group_member_conf = {DdvConfig::NONE, DdvConfig::NONE},
          .auto_connect_enabled = false,
          .wifi_state = EspWifiState::NONE,
          .wifi_channel = 0,
          .esp32_firmware_version_minor = 0,
          .esp32_firmware_version_major = 0,
      };
      DaderuvidDore::ioctl_status_parse(p, status);
      state.ioctl_status.store(std::move(status));
      return stored(*kind);
    }
    case R::CANBUS_INFO_READOUT:
      state.canbus_info.store(DaderuvidDore::canbus_info_parse(p));
      return stored(*kind);
    default:
      // WIFI_INFO_READOUT, NUMERIC_LIMIT_READOUT.
      return ignored(*kind);
  }
}

void log_unrecognised(ReplyFrame frame, std::string_view channel_value, DeviceFamily family) {
  DaderuvidLog::warning([&] {
    return std::string(family_value(family)) + " device: unrecognised " + std::string(channel_value) +
           " frame: type=" + std::to_string(type_byte(frame)) + ", " + std::to_string(frame.size()) +
           " bytes; ignored rather than guessed";
  });
}

}  // namespace daderuvid
