#pragma once
// The common base of the catalogue's command groups, the speed clamp, and the
// pieces every operation of the catalogue shares: the refusal, the head-only
// test, the never-case of a family switch and the builders that keep the unit's
// libraries alive.
//
// Every record made here writes its frame with the codec instance of the unit's
// own DeviceLibraries, so a command always builds with the direction state of
// the session that sends it.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "daderuvid/session/command.h"
#include "daderuvid/session/errors.h"
#include "daderuvid/session/family.h"

namespace daderuvid {

// Holds a speed fraction inside -1..1. A value outside (NaN included, which is
// held at -1.0) is replaced by the nearer end and logged as one warning naming
// `name`: on the wire it would overflow a signed 16-bit field and drive the
// motor backwards.
double held_speed(double value, std::string_view name);

namespace commands_detail {


// "<wire word> is not a <family value> command (<display name>)", kind UNSUPPORTED.
SessionError unsupported(const DeviceLibraries& libs, std::string_view command);
void require_head(const DeviceLibraries& libs, std::string_view command);
// A family switch reached a value outside the six families: a programming error,
// never a refusal.
[[noreturn]] void unknown_family(DeviceFamily family);

// A builder that calls call(codec, ptr, len); it holds a copy of the unit's
// libraries, and so keeps the codec alive for as long as the command exists.
template <class Codec, class Call>
PacketBuilder codec_builder(const DeviceLibraries& libs, Codec& codec, Call call) {
  return PacketBuilder([libs, codec = &codec, call](Cells& ptr, Cells& len) { call(*codec, ptr, len); });
}

// The call of a codec_builder that runs codec.method(ptr, len, captured
// arguments...) when the command is encoded.
#define DDV_CALL(method, ...) \
  [=](auto& codec, Cells& ptr, Cells& len) { codec.method(ptr, len __VA_OPT__(, ) __VA_ARGS__); }

// A command of the data channel. expects is the reply type it waits for; none
// for a command that is only sent.
DaderuvidCommand data_command(std::string name, PacketBuilder build,
                              std::optional<std::int64_t> expects = std::nullopt);

// The family prefix of command names: "headModule.".
std::string prefix(const DeviceLibraries& libs);

// The codec of family F among the unit's libraries, chosen at compile time.
template <DeviceFamily F>
auto& codec_of(const DeviceLibraries& libs) {
  if constexpr (F == DeviceFamily::HEAD_MODULE) return libs.head_module();
  else if constexpr (F == DeviceFamily::SLIDE_MODULE) return libs.slide_module();
  else if constexpr (F == DeviceFamily::DOLLY) return libs.dolly();
  else if constexpr (F == DeviceFamily::JIB) return libs.jib();
  else if constexpr (F == DeviceFamily::DORAZ_OVIR) return libs.doraz_ovir();
  else return libs.tripod();
}

// For the families whose codecs share one builder: when the unit's family is
// one of Families, the data command "<family prefix><word>" whose builder runs
// call(codec, ptr, len) on that family's codec; none for any other family.
template <DeviceFamily... Families, class Call>
std::optional<DaderuvidCommand> family_command(const DeviceLibraries& libs, const std::string& word, Call call) {
  std::optional<DaderuvidCommand> out;
  (void)((libs.family() == Families &&
          (out.emplace(data_command(prefix(libs) + word, codec_builder(libs, codec_of<Families>(libs), call))), true)) ||
         ...);
  return out;
}

// The stored-pose slots of a family (0 up to this count, exclusive): 16 on a
// head, 12 on a slide module, jib or dolly, 6 on a focus motor, none on a tripod.
std::int64_t pose_slot_count(DeviceFamily family);
// Refuses (INVALID_ARGUMENT, naming command) an index that is neither one of the
// family's pose slots nor one of the special indices given.
void check_pose_slot(const DeviceLibraries& libs, std::string_view command, std::string_view what,
                     std::int64_t index, std::initializer_list<std::int64_t> special = {});
// Refuses a group id outside the 16-bit field, 0..65535.
void check_group_id(std::string_view command, std::int64_t group_id);
// Refuses a MAC address that is not six values 0..255; returns a copy.
std::vector<std::int64_t> checked_mac(std::string_view command, std::span<const std::int64_t> mac);

}  // namespace commands_detail

// The base of the settings, focus, point and path groups: the unit's libraries
// and nothing else.
class FamilyCommands {
 public:
  explicit FamilyCommands(DeviceLibraries libs);

  const DeviceLibraries& libs() const noexcept { return libs_; }

  // The refusal of an operation that the unit's family lacks (not raised).
  SessionError unsupported(std::string_view command) const;
  // Returns for a head; raises unsupported(command) for every other family.
  void require_head(std::string_view command) const;

 private:
  DeviceLibraries libs_;
};

}  // namespace daderuvid
