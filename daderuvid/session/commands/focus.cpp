/*
 * Turns focus requests for a head into command objects. A method first passes require_head, so a
 * unit of another family is turned away before a head codec is asked for, then pairs a text label
 * with a builder whose lambda writes the packet through the codec into ptr and len. No method here
 * records that a calibration was begun, so an abort can be made whether or not one was.
 */
#include "daderuvid/session/commands/focus.h"

#include <fmt/format.h>

#include "daderuvid/pyfmt.h"

namespace daderuvid {

using commands_detail::codec_builder;
using commands_detail::data_command;

DaderuvidCommand FocusCommands::work_as_zoom(bool as_zoom) const {
  require_head("focus.workAsZoom");
  // The codec call takes the flag as an integer, 1 for zoom and 0 otherwise, while the label is
  // made from the bool. The lambda keeps its own copy, so the builder does not lean on this call's
  // locals.
  const std::int64_t zoom = as_zoom ? 1 : 0;
  return data_command(fmt::format("headModule.focusFunctionCalibration(zoom: {})", pyfmt::boolean(as_zoom)),
                      codec_builder(libs(), libs().head_module(), [zoom](auto& codec, Cells& ptr, Cells& len) {
                        codec.focus_function_calibration(ptr, len, zoom);
                      }));
}

DaderuvidCommand FocusCommands::brushless_calibration() const {
  require_head("focus.brushlessCalibration");
  return data_command("headModule.focusModuleStartBrushlessCalibration",
                      codec_builder(libs(), libs().head_module(), [](auto& codec, Cells& ptr, Cells& len) {
                        codec.focus_module_start_brushless_calibration(ptr, len);
                      }));
}

DaderuvidCommand FocusCommands::simple_calibration(LibHeadModuleMk2SimpleLensCalibrationCmd cmd) const {
  require_head("focus.simpleCalibration");
  // The name serves the label only; the packet is built from cmd itself, captured by value.
  return data_command(fmt::format("headModule.simpleFocusCalibrationDo({})", cmd.name()),
                      codec_builder(libs(), libs().head_module(), [cmd](auto& codec, Cells& ptr, Cells& len) {
                        codec.simple_focus_calibration_do(ptr, len, cmd);
                      }));
}

DaderuvidCommand FocusCommands::simple_calibration_abort() const {
  require_head("focus.simpleCalibrationAbort");
  return data_command("headModule.simpleFocusCalibrationAbort",
                      codec_builder(libs(), libs().head_module(), [](auto& codec, Cells& ptr, Cells& len) {
                        codec.simple_focus_calibration_abort(ptr, len);
                      }));
}

DaderuvidCommand FocusCommands::lens_learn_status_get() const {
  require_head("focus.lensLearnStatusGet");
  // The extra last argument is the response code to wait for. The other commands in this class
  // leave it out and so name no reply.
  return data_command("headModule.lensLearnStatusGet",
                      codec_builder(libs(), libs().head_module(),
                                    [](auto& codec, Cells& ptr, Cells& len) { codec.lens_learn_status_get(ptr, len); }),
                      LibHeadModuleMk2BleResponse::LENS_LEARNING_STATUS_RESPONSE.value());
}

}  // namespace daderuvid
