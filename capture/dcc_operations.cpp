// The camera operations of DccClient: properties, session, capture and the
// wait for the captured file, images, live view and bulb. Each is one request
// or a short fixed sequence of them, built on get, slc, cmd and the judging of
// dcc_client.cpp.

#include <cerrno>
#include <fstream>
#include <system_error>

#include "capture/dcc_client.h"
#include "capture/text_rules.h"
#include "daderuvid/pyfmt.h"

namespace capture {

namespace {

// The field of CameraState that holds each exposure property.
struct PropertyField {
  std::string_view name;
  std::string CameraState::*field;
};

constexpr std::array<PropertyField, 8> STATE_FIELDS = {{
    {"shutterspeed", &CameraState::shutterspeed},
    {"iso", &CameraState::iso},
    {"aperture", &CameraState::aperture},
    {"exposurecompensation", &CameraState::exposurecompensation},
    {"whitebalance", &CameraState::whitebalance},
    {"focusmode", &CameraState::focusmode},
    {"mode", &CameraState::mode},
    {"compressionsetting", &CameraState::compressionsetting},
}};

static_assert([] {
  for (std::size_t i = 0; i < STATE_FIELDS.size(); ++i) {
    if (STATE_FIELDS[i].name != EXPOSURE_PROPERTIES[i]) return false;
  }
  return true;
}());

// A name as the time-out text shows it: in single quotes with backslashes
// doubled, None when there is none.
std::string quoted_or_none(const std::optional<std::string>& name) {
  if (!name) return daderuvid::pyfmt::NONE;
  std::string out = "'";
  for (const char c : *name) {
    if (c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "'";
}

// The file error of a failed open or write, with the system's reason where it gave one.
[[noreturn]] void throw_file_error(const char* what, const std::filesystem::path& path, int error) {
  const std::error_code code = error != 0 ? std::error_code(error, std::generic_category())
                                          : std::make_error_code(std::errc::io_error);
  throw std::filesystem::filesystem_error(what, path, code);
}

}  // namespace

// ---------------------------------------------------------------- properties

std::string DccClient::get_property(std::string_view name) const {
  return slc("get", name);
}

void DccClient::set_property(std::string_view name, const PropertyValue& value,
                             const std::optional<std::string>& camera) const {
  detail::ok_or_raise(slc("set", name, value.text(), camera),
                      "set " + std::string(name) + "=" + value.text());
}

std::vector<std::string> DccClient::list_property_values(std::string_view name) const {
  return detail::property_values(slc("list", name));
}

void DccClient::set_many(const std::vector<std::pair<std::string, PropertyValue>>& props,
                         const std::optional<std::string>& camera) const {
  if (props.empty()) return;
  std::string joined;
  for (const auto& [name, value] : props) {
    if (!joined.empty()) joined += '|';
    joined += name + " " + value.text();
  }
  detail::ok_or_raise(slc("set", joined, "", camera), "set " + joined);
}

CameraState DccClient::snapshot() const {
  CameraState state;
  state.serial = selected_camera();
  for (const PropertyField& p : STATE_FIELDS) {
    try {
      state.*p.field = get_property(p.name);
    } catch (const DccError&) {
      state.*p.field = "";
    }
  }
  return state;
}

void DccClient::set_iso(const PropertyValue& value) const {
  set_property("iso", value);
}
void DccClient::set_shutter(const PropertyValue& value) const {
  set_property("shutterspeed", value);
}
void DccClient::set_aperture(const PropertyValue& value) const {
  set_property("aperture", value);
}
void DccClient::set_white_balance(const PropertyValue& value) const {
  set_property("whitebalance", value);
}
void DccClient::set_exposure_compensation(const PropertyValue& value) const {
  set_property("exposurecompensation", value);
}
void DccClient::set_focus_mode(const PropertyValue& value) const {
  set_property("focusmode", value);
}
void DccClient::set_compression(const PropertyValue& value) const {
  set_property("compressionsetting", value);
}

// ---------------------------------------------------------------- session

void DccClient::set_session_folder(const std::filesystem::path& folder) const {
  detail::ok_or_raise(slc("set", "session.folder", text::path_text(folder)), "set session.folder");
}

void DccClient::set_filename_template(std::string_view name_template) const {
  detail::ok_or_raise(slc("set", "session.filenametemplate", name_template), "set session.filenametemplate");
}

void DccClient::set_transfer(int mode) const {
  detail::ok_or_raise(slc("set", "transfer", std::to_string(mode)), "set transfer");
}

nlohmann::ordered_json DccClient::session_json() const {
  const std::string body = text::decode_replacing(get("session.json"));
  try {
    return nlohmann::ordered_json::parse(body);
  } catch (const nlohmann::json::parse_error& e) {
    throw DccError(std::string("session.json was not valid JSON: ") + e.what(), std::current_exception());
  }
}

void DccClient::next_series() const {
  do_or_raise("NextSeries");
}

// ---------------------------------------------------------------- capture

void DccClient::capture(const CaptureOptions& options) const {
  const std::string_view word = options.autofocus ? "capture" : "capturenoaf";
  detail::ok_or_raise(slc(word, options.filename.value_or("")), word);
}

std::optional<std::string> DccClient::get_last_captured() const {
  return detail::last_captured(slc("get", "lastcaptured"));
}

std::string DccClient::wait_for_capture(const WaitForCaptureOptions& options) const {
  const double deadline = clock_->now() + options.timeout;
  while (clock_->now() < deadline) {
    const std::optional<std::string> name = get_last_captured();
    if (name && name != options.previous) return *name;
    clock_->sleep(options.poll);
  }
  throw DccError("Timed out after " + daderuvid::pyfmt::fixed(options.timeout, 0) +
                 "s waiting for a captured file (last seen: " + quoted_or_none(options.previous) +
                 "). Check the camera and the dCC window.");
}

std::string DccClient::capture_and_wait(const CaptureAndWaitOptions& options) const {
  const std::optional<std::string> previous = get_last_captured();
  capture({.autofocus = options.autofocus});
  return wait_for_capture({.previous = previous, .timeout = options.timeout});
}

// ---------------------------------------------------------------- images and live view

std::filesystem::path DccClient::download_image(std::string_view name,
                                                const std::filesystem::path& dest) const {
  const std::string body = get("image/" + text::encode_path(name));
  if (dest.has_parent_path()) std::filesystem::create_directories(dest.parent_path());
  // Written beside the destination and renamed over it, so that a failed write
  // never leaves a half photo under the real name.
  std::filesystem::path part = dest;
  part += ".tmp";
  {
    errno = 0;
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) throw_file_error("cannot open for writing", part, errno);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    out.close();
    if (!out) {
      const int error = errno;
      std::error_code ignored;
      std::filesystem::remove(part, ignored);
      throw_file_error("cannot write", part, error);
    }
  }
  std::error_code renamed;
  std::filesystem::rename(part, dest, renamed);
  if (renamed) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    throw std::filesystem::filesystem_error("cannot rename", part, dest, renamed);
  }
  return dest;
}

std::string DccClient::get_preview_jpeg() const {
  return get("preview.jpg");
}

void DccClient::liveview_show() const {
  cmd("LiveViewWnd_Show");
}

void DccClient::liveview_hide() const {
  cmd("LiveViewWnd_Hide");
}

void DccClient::liveview_focus() const {
  do_or_raise("LiveView_Focus");
}

std::string DccClient::get_liveview_jpeg() const {
  return get("liveview.jpg");
}

// ---------------------------------------------------------------- bulb

void DccClient::bulb_set_capture_time(double seconds) const {
  do_or_raise("Bulb_CaptureTime_" + daderuvid::pyfmt::repr(seconds));
}

void DccClient::bulb_set_num_photos(std::int64_t n) const {
  do_or_raise("Bulb_NumOfPhotos_" + std::to_string(n));
}

void DccClient::bulb_set_wait_time(double seconds) const {
  do_or_raise("Bulb_WaitTime_" + daderuvid::pyfmt::repr(seconds));
}

void DccClient::bulb_start() const {
  do_or_raise("StartBulb");
}

void DccClient::bulb_end() const {
  do_or_raise("EndBulb");
}

}  // namespace capture
