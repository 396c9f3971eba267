#pragma once
// Reply decoding: every reply frame of a unit is named by its type byte, parsed
// by the family's codec library and written into the unit's state record.
//
// Frames of the data channel go to the unit's family decoder
// (FamilyCodec::for_family), frames of the I/O-control channel to DoreCodec. A
// frame is the whole notification as received: type byte first, the 16-bit sum
// in the last two bytes. The session checks the sum before it decodes; the
// parsers are then handed the frame without those two bytes, so a frame too short
// for its layout fails instead of reading the sum as data.
//
// A decoder never guesses: a type byte that the family's reply enumeration lacks
// is UNRECOGNISED (nothing else is looked at); a known reply it does not decode
// is ignored. A parser's failure is not caught here: it leaves apply() before the
// field it would have filled is stored, and the session logs it. Each stored
// value is new; a field is never updated in place. The derived values (the
// accelerometer triple, the head's gimbal flags and focus percentage, the dolly's
// floor place) are empty, not a failure, when the frame is too short for them.
//
// The decoders hold no state: one instance per family serves every session. The
// codec libraries they call belong to the session (ParseContext::libs).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "daderuvid/protocol/generated/dore.h"
#include "daderuvid/session/family.h"
#include "daderuvid/session/state.h"

namespace daderuvid {

// The frame as received from the link, checksum included.
using ReplyFrame = std::span<const std::uint8_t>;

// What a decoder needs of the session besides the frame.
struct ParseContext {
  DeviceLibraries libs;
  // Whether the unit's current rig set-up has a live mode (settings parsers).
  bool has_live_mode;

  bool is_pro() const noexcept { return libs.is_pro(); }
  bool operator==(const ParseContext&) const = default;
};

// What a decoder did with one frame.
struct ParseOutcome {
  // The reply member the frame was recognised as; empty when it was not.
  std::optional<std::string> type_name;
  // Whether the decoded value was written into the state.
  bool applied;

  static ParseOutcome stored(std::string name) { return {std::move(name), true}; }
  static ParseOutcome ignored(std::string name) { return {std::move(name), false}; }

  bool recognised() const noexcept { return type_name.has_value(); }
  // The name, or "unrecognised" when there is none or it is empty; applied
  // does not show.
  std::string text() const;

  bool operator==(const ParseOutcome&) const = default;
};

// The outcome of a frame that no decoder knows.
inline const ParseOutcome UNRECOGNISED{std::nullopt, false};

// Number of entries of a stop-motion shot list: the parsers number shots up to
// 1399, so every list a unit can report fits.
inline constexpr std::size_t SHOT_LIST_SIZE = 1400;
// The numeric readout index of the current position.
inline constexpr std::int64_t LIVE_INDEX = 255;

// The reply decoder of one unit family.
class FamilyCodec {
 public:
  virtual ~FamilyCodec() = default;

  // Decodes one data-channel frame into state. ArgumentError when a known reply
  // meets a state record of another family; SessionError when ctx.libs is of
  // another family; the parser's failure for a frame it cannot read.
  virtual ParseOutcome apply(ReplyFrame frame, DeviceState& state, const ParseContext& ctx) const = 0;

  // The family's decoder, the same instance on every call.
  static const FamilyCodec& for_family(DeviceFamily family);
};

class HeadModuleCodec final : public FamilyCodec {
 public:
  static std::optional<LibHeadModuleMk2BleResponse> lookup(std::int64_t type_byte);
  ParseOutcome apply(ReplyFrame frame, DeviceState& state, const ParseContext& ctx) const override;
};

class SlideModuleCodec final : public FamilyCodec {
 public:
  static std::optional<LibSlideModuleSliderBleResponse> lookup(std::int64_t type_byte);
  ParseOutcome apply(ReplyFrame frame, DeviceState& state, const ParseContext& ctx) const override;
};

class DollyCodec final : public FamilyCodec {
 public:
  static std::optional<LibDollyDollyBleResponse> lookup(std::int64_t type_byte);
  ParseOutcome apply(ReplyFrame frame, DeviceState& state, const ParseContext& ctx) const override;
};

class JibCodec final : public FamilyCodec {
 public:
  static std::optional<LibJibBleResponse> lookup(std::int64_t type_byte);
  ParseOutcome apply(ReplyFrame frame, DeviceState& state, const ParseContext& ctx) const override;
};

class DorazOvirCodec final : public FamilyCodec {
 public:
  static std::optional<LibDorazOvirBleResponse> lookup(std::int64_t type_byte);
  ParseOutcome apply(ReplyFrame frame, DeviceState& state, const ParseContext& ctx) const override;
};

class TripodCodec final : public FamilyCodec {
 public:
  static std::optional<LibTripodBleResponse> lookup(std::int64_t type_byte);
  ParseOutcome apply(ReplyFrame frame, DeviceState& state, const ParseContext& ctx) const override;
};

// The family-independent replies of the I/O-control channel (I/O-control
// status, CAN-bus information); writes only the base fields of any record.
class DoreCodec {
 public:
  DoreCodec() = delete;
  static std::optional<LibDaderuvidDoreResponse> lookup(std::int64_t type_byte);
  static ParseOutcome apply(ReplyFrame frame, DeviceState& state);
};

// One warning line for a frame that no decoder recognised, built only when a
// warning would be written:
// "headModule device: unrecognised data frame: type=99, 12 bytes; ignored rather than guessed".
// channel_value is the channel's text value, "data" or "ioCtrl".
void log_unrecognised(ReplyFrame frame, std::string_view channel_value, DeviceFamily family);

// A readout that a parser delivered as an unsigned 32-bit count of thousandths
// (possibly negated since) while the unit sent a signed one: a magnitude of
// 2147483.648 or more loses 4294967.296 towards zero.
double signed_cm(double value);

// The steps the decoders share, open for tests.
namespace detail {
// The frame's first byte, or -1 for an empty frame.
std::int64_t type_byte(ReplyFrame frame);
// Every byte of the frame as integers, checksum included.
std::vector<std::int64_t> payload(ReplyFrame frame);
// The part the parsers read: the frame without its two checksum bytes.
std::vector<std::int64_t> parser_cells(ReplyFrame frame);
// Signed 16-bit big-endian values at first, first+2, first+4, each / 100.0;
// empty when v (the whole frame) has fewer than first + 8 entries.
std::optional<Triple> acceleration(std::span<const std::int64_t> v, std::int64_t first);
std::optional<Triple> head_acceleration(std::span<const std::int64_t> v);
// A tripod that reports zeros reports nothing: (0, 0, 0) gives empty.
std::optional<Triple> tripod_acceleration(std::span<const std::int64_t> v);
// (connected, locked) from bits 0x20 and 0x40 of byte 118; empty unless the
// frame is longer than 120 bytes.
std::pair<std::optional<bool>, std::optional<bool>> gimbal_bits(std::span<const std::int64_t> v);
// The signed 32-bit value of bytes 26..29 / 1000 when the frame carries those
// four bytes ahead of its checksum; otherwise parsed.
double focus_percent(std::span<const std::int64_t> v, double parsed);
// (x, y, heading): s16 at 24 / 10, s16 at 26 / 10, s32 at 28 / 1000; empty for a
// frame of fewer than 34 bytes.
std::optional<Triple> dolly_place(std::span<const std::int64_t> v);
}  // namespace detail

}  // namespace daderuvid
