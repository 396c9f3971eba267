#pragma once
// Dolly path commands: start making a path of one kind, confirm the steps of a
// curved path, abort the making, and get the dolly back onto its path. A dolly
// takes them in its own protocol, a head passes them to the dolly of its rig;
// every other family is refused.

#include <array>
#include <functional>
#include <string_view>

#include "daderuvid/protocol/generated/dolly.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "daderuvid/session/commands/family.h"

namespace daderuvid {

// A path kind and its member in each protocol.
struct PathType {
  std::string_view kind;
  LibDollyDollyPathCreateType dolly;
  LibHeadModuleMk2DollyPathCreateType head;
};

// The path kinds start() knows, in this order.
inline constexpr std::array<PathType, 3> PATH_TYPES{{
    {"instant", LibDollyDollyPathCreateType::INSTANT, LibHeadModuleMk2DollyPathCreateType::INSTANT_PATH},
    {"curve", LibDollyDollyPathCreateType::CURVE, LibHeadModuleMk2DollyPathCreateType::CURVE},
    {"free_path", LibDollyDollyPathCreateType::FREE_PATH, LibHeadModuleMk2DollyPathCreateType::FREE_PATH},
}};

class PathCommands : public FamilyCommands {
 public:
  using FamilyCommands::FamilyCommands;

  // kind is one of PATH_TYPES; any other is RangeError on every family, before
  // the family is looked at.
  DaderuvidCommand start(std::string_view kind) const;
  DaderuvidCommand orientation_ok() const;
  DaderuvidCommand initial_rotation_ok() const;
  DaderuvidCommand curve_finalise() const;
  DaderuvidCommand abort() const;
  DaderuvidCommand recover() const;

 private:
  // One step of the procedure: the head's or the dolly's builder, whichever
  // family the unit is; only that family's accessor is called.
  DaderuvidCommand step(const std::function<PacketBuilder()>& head, const std::function<PacketBuilder()>& dolly,
                        std::string_view label) const;
};

}  // namespace daderuvid
