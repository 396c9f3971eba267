/*
 * Builds the state record that fits a unit's family and turns records and readouts into text and
 * hashes. The factory picks the record type from the family; after that, the base class does the
 * shared work and calls the family's override for its own fields. Record text is built from the
 * list of populated fields, so it shows which fields hold a value but not the values. Readout text
 * shows the values themselves. The hash functions at the end combine the same fields that readout
 * equality compares, so equal readouts hash alike.
 */
#include "daderuvid/session/state.h"

#include "daderuvid/pyfmt.h"

namespace daderuvid {

namespace {

// Folds one more hash into a running one. The seed is shifted into the sum, so the order of the
// fields matters. A zero value still changes the seed: seed 0 and value 0 give the constant
// itself. Overflow wraps, as unsigned arithmetic is defined to do.
std::size_t mix(std::size_t seed, std::size_t value) noexcept {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// std::hash gives 0.0 and -0.0 the same result. Readout equality treats them as equal too, so
// hashing the raw bits instead would break lookups.
std::size_t hash_of(double value) noexcept { return std::hash<double>{}(value); }

}  // namespace

std::string text(const NumericReadout<double>& readout) {
  return "NumericReadout(index=" + pyfmt::repr(readout.index) + ", value=" + pyfmt::repr(readout.value) + ")";
}

// The field names are written out by hand, so a field added to the readout does not appear until
// it is added here.
std::string text(const LibHeadModuleMk2DigitalReadout& r) {
  return "LibHeadModuleMk2DigitalReadout(pan_deg=" + pyfmt::repr(r.pan_deg) + ", tilt_deg=" + pyfmt::repr(r.tilt_deg) +
         ", focus_cm=" + pyfmt::repr(r.focus_cm) + ", slider_cm=" + pyfmt::repr(r.slider_cm) +
         ", jib_pan_deg=" + pyfmt::repr(r.jib_pan_deg) + ", jib_tilt_deg=" + pyfmt::repr(r.jib_tilt_deg) +
         ", focus_percent=" + pyfmt::repr(r.focus_percent) + ")";
}

std::string text(const NumericReadout<LibHeadModuleMk2DigitalReadout>& readout) {
  // The value is itself a record, so its own text is nested: NumericReadout(index=255,
  // value=LibHeadModuleMk2DigitalReadout(pan_deg=...)).
  return "NumericReadout(index=" + pyfmt::repr(readout.index) + ", value=" + text(readout.value) + ")";
}

std::string text(const FocusNumericReadout& r) {
  return "FocusNumericReadout(index=" + pyfmt::repr(r.index) + ", focus_cm=" + pyfmt::repr(r.focus_cm) +
         ", focus_percent=" + pyfmt::repr(r.focus_percent) + ")";
}

std::string text(const JibNumericReadout& r) {
  return "JibNumericReadout(index=" + pyfmt::repr(r.index) + ", slide_cm=" + pyfmt::repr(r.slide_cm) +
         ", jib_pan_deg=" + pyfmt::repr(r.jib_pan_deg) + ", jib_tilt_deg=" + pyfmt::repr(r.jib_tilt_deg) + ")";
}

std::shared_ptr<DeviceState> DeviceState::for_family(const DeviceLibraries& libs) {
  // The record keeps a pointer to this model, not a copy, so the model has to outlive every record
  // made from it.
  const DaderuvidDeviceModel& model = libs.model();
  // There is no default branch, so a compiler that checks switches over enums can point out a
  // family added without a record.
  switch (libs.family()) {
    case DeviceFamily::HEAD_MODULE:
      return std::make_shared<HeadModuleState>(model);
    case DeviceFamily::SLIDE_MODULE:
      return std::make_shared<SlideModuleState>(model);
    case DeviceFamily::DOLLY:
      return std::make_shared<DollyState>(model);
    case DeviceFamily::JIB:
      return std::make_shared<JibState>(model);
    case DeviceFamily::DORAZ_OVIR:
      return std::make_shared<DorazOvirState>(model);
    case DeviceFamily::TRIPOD:
      return std::make_shared<TripodState>(model);
  }
  // Reached only when the family matches none of the cases; throwing spares callers a null record.
  throw StateError("no state record for this family");
}

// Each field is checked by a separate load. While a decoder is storing, the list may therefore mix
// fields from before and after a reply; it is not a snapshot of one moment.
std::vector<std::string> DeviceState::populated_fields() const {
  std::vector<std::string> names;
  add_if_set(names, "canbus_info", canbus_info);
  add_if_set(names, "ioctl_status", ioctl_status);
  add_if_set(names, "last_update", last_update);
  add_if_set(names, "received_at", received_at);
  // The family's names are appended after the base's, which gives the declaration order callers
  // are promised.
  add_family_fields(names);
  return names;
}

std::string DeviceState::text() const {
  // type_name returns a string_view, so it is copied into a string that can be appended to.
  std::string out(type_name());
  out += "(" + pyfmt::repr(model().display_name()) + ", populated=[";
  bool first = true;
  for (const std::string& name : populated_fields()) {
    // The separator goes before every name but the first, so two names give ['last_update',
    // 'received_at'] and an empty record gives populated=[].
    if (!first) out += ", ";
    first = false;
    out += pyfmt::repr(name);
  }
  out += "])";
  return out;
}

// The names and their order repeat the declarations in the class by hand. A new field needs a line
// here at the matching place, or it stays out of populated_fields and the record's text without
// any error.
void HeadModuleState::add_family_fields(std::vector<std::string>& names) const {
  add_if_set(names, "version", version);
  add_if_set(names, "general_status", general_status);
  add_if_set(names, "settings", settings);
  add_if_set(names, "acceleration_ms2", acceleration_ms2);
  add_if_set(names, "gimbal_connected", gimbal_connected);
  add_if_set(names, "gimbal_locked", gimbal_locked);
  add_if_set(names, "keypose_unique_id", keypose_unique_id);
  add_if_set(names, "keypose_move_duration_sec", keypose_move_duration_sec);
  add_if_set(names, "target_unique_id", target_unique_id);
  add_if_set(names, "target_transition_duration_sec", target_transition_duration_sec);
  add_if_set(names, "remote_position_unique_id", remote_position_unique_id);
  add_if_set(names, "remote_position_move_duration_sec", remote_position_move_duration_sec);
  add_if_set(names, "record_status", record_status);
  add_if_set(names, "timelapse_status", timelapse_status);
  add_if_set(names, "timelapse_fps", timelapse_fps);
  add_if_set(names, "lens_learning_status", lens_learning_status);
  add_if_set(names, "stopmotion_status", stopmotion_status);
  add_if_set(names, "stopmotion_shot_list", stopmotion_shot_list);
  add_if_set(names, "mode360_status", mode360_status);
  add_if_set(names, "remote_firmware_version", remote_firmware_version);
  add_if_set(names, "remote_device_type", remote_device_type);
  add_if_set(names, "sequencer_status", sequencer_status);
  add_if_set(names, "remote_version", remote_version);
  add_if_set(names, "vision_module_settings", vision_module_settings);
  add_if_set(names, "phone_mode_settings", phone_mode_settings);
  add_if_set(names, "numeric_readout", numeric_readout);
  add_if_set(names, "slot_readout", slot_readout);
  // A counter has no empty state, so it is listed by its value instead: at 0 it is left out, from
  // the first update on it appears.
  add_if_counted(names, "remote_version_updates", remote_version_updates);
}

void SlideModuleState::add_family_fields(std::vector<std::string>& names) const {
  add_if_set(names, "version", version);
  add_if_set(names, "general_status", general_status);
  add_if_set(names, "settings", settings);
  add_if_set(names, "acceleration_ms2", acceleration_ms2);
  add_if_set(names, "timelapse_status", timelapse_status);
  add_if_set(names, "timelapse_fps", timelapse_fps);
  add_if_set(names, "stopmotion_status", stopmotion_status);
  add_if_set(names, "stopmotion_shot_list", stopmotion_shot_list);
  add_if_set(names, "slide_location_unique_id", slide_location_unique_id);
  add_if_set(names, "numeric_readout", numeric_readout);
  // The live position and stored slots have separate fields, so either can be listed without the
  // other.
  add_if_set(names, "slot_readout", slot_readout);
}

void DollyState::add_family_fields(std::vector<std::string>& names) const {
  add_if_set(names, "version", version);
  add_if_set(names, "general_status", general_status);
  add_if_set(names, "settings", settings);
  add_if_set(names, "acceleration_ms2", acceleration_ms2);
  add_if_set(names, "floor_place", floor_place);
  add_if_set(names, "timelapse_status", timelapse_status);
  add_if_set(names, "stopmotion_status", stopmotion_status);
  // The dolly has no slot field: this one holds the latest readout whatever its index, so its
  // presence does not mean that a live position is known.
  add_if_set(names, "numeric_readout", numeric_readout);
  add_if_set(names, "keypose_unique_id", keypose_unique_id);
  add_if_set(names, "mode360_status", mode360_status);
  add_if_set(names, "stopmotion_shot_list", stopmotion_shot_list);
}

void JibState::add_family_fields(std::vector<std::string>& names) const {
  add_if_set(names, "version", version);
  add_if_set(names, "general_status", general_status);
  add_if_set(names, "settings", settings);
  add_if_set(names, "acceleration_ms2", acceleration_ms2);
  add_if_set(names, "timelapse_status", timelapse_status);
  add_if_set(names, "timelapse_fps", timelapse_fps);
  add_if_set(names, "stopmotion_status", stopmotion_status);
  add_if_set(names, "remote_version", remote_version);
  add_if_set(names, "numeric_readout", numeric_readout);
  add_if_set(names, "slot_readout", slot_readout);
  // This has the same type as remote_version but is a separate field, so each is listed on its
  // own.
  add_if_set(names, "remote_controller_version", remote_controller_version);
  add_if_counted(names, "remote_version_updates", remote_version_updates);
}

// Only the base fields and these four can appear for a tripod; it has no readout to list.
void TripodState::add_family_fields(std::vector<std::string>& names) const {
  add_if_set(names, "version", version);
  add_if_set(names, "general_status", general_status);
  add_if_set(names, "settings", settings);
  add_if_set(names, "acceleration_ms2", acceleration_ms2);
}

void DorazOvirState::add_family_fields(std::vector<std::string>& names) const {
  add_if_set(names, "version", version);
  add_if_set(names, "general_status", general_status);
  add_if_set(names, "settings", settings);
  add_if_set(names, "lens_learning_status", lens_learning_status);
  add_if_set(names, "keypose_unique_id", keypose_unique_id);
  // As with the dolly, one field takes readouts of any index, so the index inside the value tells
  // what it describes.
  add_if_set(names, "numeric_readout", numeric_readout);
}

}  // namespace daderuvid

std::size_t std::hash<daderuvid::NumericReadout<double>>::operator()(
    const daderuvid::NumericReadout<double>& r) const noexcept {
  // mix lives in an unnamed namespace inside daderuvid, so it can be reached by that qualified
  // name here, but only within this source file.
  return daderuvid::mix(std::hash<std::int64_t>{}(r.index), daderuvid::hash_of(r.value));
}

// The fields must stay the same as those equality compares. Leaving one out would only cause more
// collisions, but adding something equality ignores would let equal readouts hash differently.
std::size_t std::hash<daderuvid::FocusNumericReadout>::operator()(
    const daderuvid::FocusNumericReadout& r) const noexcept {
  std::size_t h = std::hash<std::int64_t>{}(r.index);
  h = daderuvid::mix(h, daderuvid::hash_of(r.focus_cm));
  return daderuvid::mix(h, daderuvid::hash_of(r.focus_percent));
}

std::size_t std::hash<daderuvid::JibNumericReadout>::operator()(const daderuvid::JibNumericReadout& r) const noexcept {
  // The index seeds the hash and the three measurements follow in declaration order. Because mix
  // depends on order, swapping pan and tilt normally gives another hash.
  std::size_t h = std::hash<std::int64_t>{}(r.index);
  h = daderuvid::mix(h, daderuvid::hash_of(r.slide_cm));
  h = daderuvid::mix(h, daderuvid::hash_of(r.jib_pan_deg));
  return daderuvid::mix(h, daderuvid::hash_of(r.jib_tilt_deg));
}
