/*
 * Joins the three model lists into one on first use and searches it in that order by advertised
 * name.
 */
#include "daderuvid/devices/known_models.h"

#include "daderuvid/devices/firmware_models.h"
#include "daderuvid/devices/hand_models.h"

namespace daderuvid {

const ModelSequence& known_models() {
  static const ModelSequence& models = *[] {
    // A copy, so the inserts below leave ALL_DEVICES itself at its own length.
    auto* all = new ModelSequence(ALL_DEVICES());  // never destroyed: see models.h
    all->insert(all->end(), EXTRA_DEVICES().begin(), EXTRA_DEVICES().end());
    all->insert(all->end(), HAND_DEVICES().begin(), HAND_DEVICES().end());
    return all;
  }();
  return models;
}

const DaderuvidDeviceModel* find_model_by_adv_name(std::string_view name) {
  if (name.empty()) return nullptr;
  for (const DaderuvidDeviceModel& model : known_models()) {
    // Whole-name comparison: "VevADA" does not match "VevADAV2".
    if (model.ble_adv_name() == name) return &model;
  }
  return nullptr;
}

}  // namespace daderuvid
