/*
 * Turns a scan row into a JSON object, writing an unread signal or unknown firmware as null so
 * that every key is present.
 */
#include "app/core/scan_row.h"

namespace pivotta {

Json ScanRow::to_json() const {
  Json out = Json::object();
  out["name"] = name;
  out["mac"] = mac;
  out["id"] = id;
  out["signal"] = signal ? Json(*signal) : Json(nullptr);
  out["firmware"] = firmware ? Json(*firmware) : Json(nullptr);
  out["role"] = role;
  out["group"] = group;
  out["is_master"] = is_master;
  out["master_id"] = master_id;
  out["joined_with"] = joined_with;
  return out;
}

}  // namespace pivotta
