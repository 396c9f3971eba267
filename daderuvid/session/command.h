#pragma once
// The two records of every exchange with a unit: DaderuvidCommand, what to send
// (a readable name, the channel, the packet builder, the reply type to wait for
// and the build buffer's size), and ResponseFrame, one frame received.
//
// Making a command builds nothing: encode() runs the builder on a fresh zeroed
// buffer each time it is called, on the thread that sends, so every scaling,
// rounding and enumeration-to-number step of the family codec happens then. A
// builder works only on what it captured when the command was made.
//
//   DaderuvidCommand cmd{.name = "headModule.statusGet", .channel = Channel::DATA,
//                        .build = PacketBuilder(&LibHeadModule::status_get), .expects = 2};
//   Bytes frame = cmd.encode();   // 02 01 00 03

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "daderuvid/protocol/dartcore.h"
#include "daderuvid/transport/base.h"

namespace daderuvid {

// The packet builder contract: called with the buffer (buffer_size cells, all 0)
// and the length cell (one cell, 0); writes one frame from cell 0 (cell 0 = N,
// the count of bytes before the checksum, then the code and the fields, the
// 16-bit sum of cells 0..N-1 at N and N+1). Its result, and whatever it leaves
// in the length cell, are not read. Copies share one callable: two builders are
// equal when they are copies of one another, so a command can be a hash key.
class PacketBuilder {
 public:
  using Function = std::function<void(Cells& ptr, Cells& len)>;

  PacketBuilder() = default;
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, PacketBuilder> &&
             std::is_invocable_v<const std::remove_cvref_t<F>&, Cells&, Cells&>)
  PacketBuilder(F&& function)  // NOLINT(google-explicit-constructor): any builder callable is one
      : function_(std::make_shared<const Function>(
            [f = std::forward<F>(function)](Cells& ptr, Cells& len) { std::invoke(f, ptr, len); })) {}

  void operator()(Cells& ptr, Cells& len) const;
  explicit operator bool() const noexcept { return function_ != nullptr; }

  friend bool operator==(const PacketBuilder& a, const PacketBuilder& b) noexcept {
    return a.function_ == b.function_;
  }
  std::size_t identity() const noexcept { return std::hash<const void*>{}(function_.get()); }

 private:
  std::shared_ptr<const Function> function_;
};

struct DaderuvidCommand {
  static constexpr std::int64_t DEFAULT_BUFFER_SIZE = 64;

  std::string name;   // for log lines, errors and the session's messages
  Channel channel;    // where the frame is written
  PacketBuilder build;
  std::optional<std::int64_t> expects = std::nullopt;  // reply type (first byte of the reply) waited for; none: send only
  std::int64_t buffer_size = DEFAULT_BUFFER_SIZE;

  // Runs the builder on a fresh buffer and returns the frame's N + 2 bytes, each
  // cell cut to its low 8 bits. What the builder raises reaches the caller
  // unchanged. A count of 0 or less in cell 0, or one that needs more cells than
  // the buffer has, is SessionError MALFORMED_PACKET (command = name). A frame
  // whose checksum does not verify is logged as a warning and returned all the
  // same.
  Bytes encode() const;

  bool operator==(const DaderuvidCommand&) const = default;
};

// One frame received from a unit, with the channel it arrived on.
struct ResponseFrame {
  Channel channel;
  Bytes data;

  // The reply type: the first byte; none for an empty frame.
  std::optional<std::int64_t> type() const;
  // Whether the last two bytes, high byte first, equal the sum of the bytes
  // before them; false for a frame shorter than two bytes.
  bool checksum_ok() const;
  // "data type=2 4B ok", "ioCtrl type=- 0B BAD CHECKSUM".
  std::string to_string() const;
  // "ResponseFrame(channel=DATA)": the bytes are never shown.
  std::string debug_text() const;

  bool operator==(const ResponseFrame&) const = default;
};

}  // namespace daderuvid

template <>
struct std::hash<daderuvid::DaderuvidCommand> {
  std::size_t operator()(const daderuvid::DaderuvidCommand& command) const noexcept;
};
