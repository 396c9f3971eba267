#include "app/link/unit_scan.h"

#include <string>

#include "app/core/helpers.h"
#include "app/core/text_case.h"
#include "daderuvid/api/info.h"
#include "daderuvid/devices/registry.h"

namespace pivotta {

namespace {

std::string short_id_of(const daderuvid::DaderuvidDevice& unit) {
  return try_or([&] { return ascii_upper(unit.short_id()); }, std::string("?"));
}

std::string mac_of(const daderuvid::DaderuvidDevice& unit) {
  std::string text = try_or(
      [&] { return ascii_upper(daderuvid::mac_text(unit.adv_data().mac)); }, std::string("?"));
  // An address the advertisement does not carry is not an address.
  return text.empty() ? std::string("?") : text;
}

}  // namespace

ScanRows scan_units(UnitBackend& backend, double seconds) {
  return backend.scan(seconds);
}

// The two try blocks are separate so that a failing scan is still reported, while a failure in
// scan_done itself is not answered with a second call.
void scan_job(UnitBackend& backend, BridgeSink& bridge) noexcept {
  ScanRows rows;
  std::string error;
  try {
    rows = scan_units(backend, SCAN_SECONDS);
  } catch (...) {
    rows.clear();
    error = describe_error(std::current_exception());
  }
  try {
    bridge.scan_done(rows, error);
  } catch (...) {
    // The hub is the only way to tell; a failing hub leaves nobody to tell.
  }
}

ScanRows rows_of_rigs(const std::vector<daderuvid::Rig>& rigs) {
  ScanRows rows;
  for (std::size_t group = 0; group < rigs.size(); ++group) {
    const daderuvid::Rig& rig = rigs[group];
    std::vector<daderuvid::DeviceRef> members{rig.master()};
    for (const auto& slave : rig.ordered_slaves()) members.push_back(slave);
    // All names are read before the first row is built, because each row also lists the names of
    // members that come after it.
    std::vector<std::string> names;
    for (const auto& member : members) {
      names.push_back(try_or([&] { return std::string(member->display_name()); }, std::string("?")));
    }
    const std::string master_id = short_id_of(*rig.master());
    for (std::size_t i = 0; i < members.size(); ++i) {
      const daderuvid::DaderuvidDevice& unit = *members[i];
      ScanRow row;
      row.name = names[i];
      row.mac = mac_of(unit);
      row.id = short_id_of(unit);
      row.signal = try_or([&] { return unit.rssi(); });
      row.firmware = try_or([&] { return unit.firmware_version(); });
      // Only a head is asked for its tilt flag; other kinds get "-", which differs from the "?" of
      // a head whose flag is unknown.
      if (unit_kind(row.name) != "head") {
        row.role = "-";
      } else {
        const std::optional<bool> tilted = try_or([&] { return unit.is_tilted(); });
        row.role = !tilted ? "?" : *tilted ? "tilt" : "pan";
      }
      row.group = static_cast<std::int64_t>(group);
      row.is_master = i == 0;
      row.master_id = master_id;
      // The others by identity, so two units of one name each list the other.
      for (std::size_t j = 0; j < members.size(); ++j) {
        // Comparing positions rather than names matters for twins: members A, B, B give the first
        // row B, B and the second row A, B.
        if (j != i) row.joined_with.push_back(names[j]);
      }
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

ScanRows rows_of_seen(const std::vector<daderuvid::Seen>& seen) {
  ScanRows rows;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const daderuvid::Seen& entry = seen[i];
    ScanRow row;
    row.name = entry.name;
    row.mac = ascii_upper(entry.mac);
    // This comes before the id is cut, so an entry without an address gets "?" as its id and
    // master_id too.
    if (row.mac.empty()) row.mac = "?";
    // The id is the last five characters of the address: AA:BB:CC:DD:EE:FF gives EE:FF. A shorter
    // text is used whole.
    row.id = row.mac.size() >= 5 ? row.mac.substr(row.mac.size() - 5) : row.mac;
    row.signal = entry.signal;
    row.firmware = std::nullopt;
    row.role = "?";
    row.group = static_cast<std::int64_t>(i);
    row.is_master = true;
    row.master_id = row.id;
    row.joined_with = entry.modules;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace pivotta
