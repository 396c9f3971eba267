/*
 * Builds the dolly path commands for two families that reach the same procedure through different
 * codecs. start() looks the kind up in PATH_TYPES and picks the enum member that belongs to the
 * unit's protocol; the later steps share step(), which chooses between two builder factories by
 * family. The order of the procedure is not tracked here: a caller can ask for a step without
 * having called start().
 */
#include "daderuvid/session/commands/path.h"

#include <fmt/format.h>

#include "daderuvid/failures.h"
#include "daderuvid/pyfmt.h"

namespace daderuvid {

using commands_detail::codec_builder;
using commands_detail::data_command;

namespace {

// Linear search by exact, case-sensitive text. The reference stays valid after the return because
// it points into PATH_TYPES, which has static storage; a copied loop variable would break that.
const PathType& path_type(std::string_view kind) {
  for (const PathType& type : PATH_TYPES) {
    if (type.kind == kind) return type;
  }
  throw RangeError(fmt::format("unknown dolly path kind {} (instant, curve or free_path)", pyfmt::repr(kind)));
}

}  // namespace

DaderuvidCommand PathCommands::start(std::string_view kind) const {
  // Looked up before the family test, so a misspelt kind gives RangeError even on a unit that has
  // no path commands. For "instant" the entry holds INSTANT for the dolly and INSTANT_PATH for the
  // head.
  const PathType& type = path_type(kind);
  if (libs().family() == DeviceFamily::HEAD_MODULE) {
    const LibHeadModuleMk2DollyPathCreateType member = type.head;
    return data_command(fmt::format("headModule.dollyPathCreateStartProcedure({})", kind),
                        codec_builder(libs(), libs().head_module(), DDV_CALL(dolly_path_create_start_procedure, member)));
  }
  if (libs().family() == DeviceFamily::DOLLY) {
    const LibDollyDollyPathCreateType member = type.dolly;
    return data_command(fmt::format("dolly.pathCreateStartProcedure({})", kind),
                        codec_builder(libs(), libs().dolly(), DDV_CALL(path_create_start_procedure, member)));
  }
  throw unsupported("path.start");
}

// The factories run inside this call, which is why the callers' lambdas may capture by reference.
// The label is shared by both families: "Abort" becomes headModule.dollyPathAbort on a head,
// dolly.dollyPathAbort on a dolly and path.Abort in the refusal.
DaderuvidCommand PathCommands::step(const std::function<PacketBuilder()>& head,
                                    const std::function<PacketBuilder()>& dolly, std::string_view label) const {
  if (libs().family() == DeviceFamily::HEAD_MODULE) return data_command(fmt::format("headModule.dollyPath{}", label), head());
  if (libs().family() == DeviceFamily::DOLLY) return data_command(fmt::format("dolly.dollyPath{}", label), dolly());
  throw unsupported(fmt::format("path.{}", label));
}

DaderuvidCommand PathCommands::orientation_ok() const {
  // The two codecs name this call differently, doly in the head's and dolly in the dolly's, so
  // each name must be kept as its own codec declares it.
  return step([&] { return codec_builder(libs(), libs().head_module(), DDV_CALL(dolly_path_create_head_doly_orientation_ok)); },
              [&] { return codec_builder(libs(), libs().dolly(), DDV_CALL(path_create_head_dolly_orientation_ok)); },
              "OrientationOk");
}

DaderuvidCommand PathCommands::initial_rotation_ok() const {
  return step([&] { return codec_builder(libs(), libs().head_module(), DDV_CALL(dolly_path_create_initial_rotation_ok)); },
              [&] { return codec_builder(libs(), libs().dolly(), DDV_CALL(path_create_initial_rotation_ok)); },
              "InitialRotationOk");
}

DaderuvidCommand PathCommands::curve_finalise() const {
  return step([&] { return codec_builder(libs(), libs().head_module(), DDV_CALL(dolly_path_create_curve_finalise)); },
              [&] { return codec_builder(libs(), libs().dolly(), DDV_CALL(path_create_curve_finalise)); },
              "CurveFinalise");
}

DaderuvidCommand PathCommands::abort() const {
  return step([&] { return codec_builder(libs(), libs().head_module(), DDV_CALL(dolly_path_create_abort)); },
              [&] { return codec_builder(libs(), libs().dolly(), DDV_CALL(path_create_abort)); }, "Abort");
}

DaderuvidCommand PathCommands::recover() const {
  // Unlike the steps above, the codec names carry no "create": this acts on the path itself and
  // not on the making of one.
  return step([&] { return codec_builder(libs(), libs().head_module(), DDV_CALL(dolly_path_recover)); },
              [&] { return codec_builder(libs(), libs().dolly(), DDV_CALL(path_recover)); }, "Recover");
}

#undef DDV_CALL

}  // namespace daderuvid
