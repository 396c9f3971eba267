/*
 * Turns a command into the bytes of one frame and describes the frames that come back. encode()
 * hands a zeroed cell buffer to the command's builder, takes the frame's length from cell 0 and
 * narrows the cells to bytes. Sending and receiving share checksum_control, where 0 means that the
 * sum matches. The hash at the end mixes the same fields that the defaulted equality compares, so
 * equal commands hash alike.
 */
#include "daderuvid/session/command.h"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "daderuvid/logging.h"
#include "daderuvid/protocol/generated/dore.h"
#include "daderuvid/session/errors.h"

namespace daderuvid {

void PacketBuilder::operator()(Cells& ptr, Cells& len) const {
  if (!function_) throw StateError("this command has no packet builder");
  (*function_)(ptr, len);
}

Bytes DaderuvidCommand::encode() const {
  // A negative buffer_size would turn into a huge size_t, so it counts as 0.
  Cells buffer(static_cast<std::size_t>(std::max<std::int64_t>(buffer_size, 0)), 0);
  Cells length(1, 0);
  build(buffer, length);

  // Signed on purpose: with a one-cell buffer, cells - 2 is -1 and every positive count is
  // refused, where an unsigned difference would wrap to a huge limit.
  const std::int64_t cells = static_cast<std::int64_t>(buffer.size());
  const std::int64_t declared = buffer.empty() ? 0 : buffer[0];
  // Compared before adding 2, so that a count near the top of the range cannot wrap.
  if (declared <= 0 || declared > cells - 2) {
    // The unsigned addition lets a count of 9223372036854775807 print as 9223372036854775809
    // instead of overflowing.
    const std::string total = declared > 0 ? fmt::format("{}", static_cast<std::uint64_t>(declared) + 2)
                                           : fmt::format("{}", declared + 2);
    throw SessionError(SessionFailure::MALFORMED_PACKET,
                       fmt::format("the builder reported ptr[0]={}; that needs {} bytes, the buffer is {} bytes",
                                   declared, total, cells),
                       name);
  }

  const std::int64_t total = declared + 2;
  Bytes frame(static_cast<std::size_t>(total));
  for (std::int64_t i = 0; i < total; ++i) {
    frame[static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(static_cast<std::uint64_t>(buffer[static_cast<std::size_t>(i)]) & 0xFFu);
  }
  if (DaderuvidDore::checksum_control(std::span<const std::uint8_t>(frame), total) != 0) {
    DaderuvidLog::warning([&] {
      return name + " builds a packet whose checksum does not verify; sending it anyway (a known pinned-library defect)";
    });
  }
  return frame;
}

std::optional<std::int64_t> ResponseFrame::type() const {
  if (data.empty()) return std::nullopt;
  return data.front();
}

bool ResponseFrame::checksum_ok() const {
  if (data.empty()) return false;
  return DaderuvidDore::checksum_control(std::span<const std::uint8_t>(data), static_cast<std::int64_t>(data.size())) == 0;
}

std::string ResponseFrame::to_string() const {
  const auto kind = type();
  return fmt::format("{} type={} {}B {}", channel_value(channel), kind ? fmt::format("{}", *kind) : std::string("-"),
                     data.size(), checksum_ok() ? "ok" : "BAD CHECKSUM");
}

std::string ResponseFrame::debug_text() const { return fmt::format("ResponseFrame(channel={})", channel_name(channel)); }

}  // namespace daderuvid

std::size_t std::hash<daderuvid::DaderuvidCommand>::operator()(const daderuvid::DaderuvidCommand& command) const noexcept {
  std::size_t h = std::hash<std::string>{}(command.name);
  const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(static_cast<std::size_t>(command.channel));
  mix(command.build.identity());
  // A command without a reply type mixes in all ones, which keeps it apart from one that expects
  // type 0.
  mix(command.expects ? static_cast<std::size_t>(*command.expects) : ~std::size_t{0});
  mix(static_cast<std::size_t>(command.buffer_size));
  return h;
}
