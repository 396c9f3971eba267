/*
 * Turns a unit record in JSON into a configured UnitLink that has not been started. link_factory
 * checks its dependencies once and returns a closure; each call of the closure reads the record
 * through scan_row_of and link_with_of, builds the link, and then hands it what it needs before
 * start(). Reading is lenient: a missing or mistyped field leaves the row's default in place
 * instead of failing the link.
 */
#include "app/link/link_factory.h"

#include <utility>

#include "app/core/bridge.h"
#include "app/core/errors.h"

namespace pivotta {

namespace {

// Leaves out untouched when the key is missing or holds another type, which is how the defaults of
// ScanRow survive.
void text_field(const Json& unit, const char* key, std::string& out) {
  const auto it = unit.find(key);
  if (it != unit.end() && it->is_string()) out = it->get<std::string>();
}

// Strings are taken out directly because dump() would keep their JSON quotes; a number such as 12
// becomes the text 12.
std::string as_text(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

ScanRow scan_row_of(const Json& unit) {
  ScanRow row;
  if (!unit.is_object()) return row;
  text_field(unit, "name", row.name);
  text_field(unit, "mac", row.mac);
  text_field(unit, "id", row.id);
  text_field(unit, "role", row.role);
  text_field(unit, "master_id", row.master_id);
  // Only a JSON integer counts: -60 is taken, while -60.5 is a float and leaves the default.
  if (const auto it = unit.find("signal"); it != unit.end() && it->is_number_integer()) {
    row.signal = it->get<std::int64_t>();
  }
  if (const auto it = unit.find("firmware"); it != unit.end() && it->is_string()) {
    row.firmware = it->get<std::string>();
  }
  if (const auto it = unit.find("group"); it != unit.end() && it->is_number_integer()) {
    row.group = it->get<std::int64_t>();
  }
  if (const auto it = unit.find("is_master"); it != unit.end() && it->is_boolean()) row.is_master = it->get<bool>();
  if (const auto it = unit.find("joined_with"); it != unit.end() && it->is_array()) {
    for (const Json& name : *it) row.joined_with.push_back(as_text(name));
  }
  return row;
}

std::vector<std::string> link_with_of(const Json& unit) {
  std::vector<std::string> out;
  if (!unit.is_object()) return out;
  const auto it = unit.find("link_with");
  if (it == unit.end() || !it->is_array()) return out;
  for (const Json& mac : *it) out.push_back(as_text(mac));
  return out;
}

LinkFactory link_factory(LinkFactoryOptions options) {
  if (!options.backend) throw ValueError("the link factory needs a unit backend");
  if (!options.clock) throw ValueError("the link factory needs a clock");
  if (!options.workers) throw ValueError("the link factory needs the worker set");
  // The options live inside the closure, so every link it makes shares the same backend, clock and
  // worker set.
  return [options = std::move(options)](const Json& unit, const std::string& display,
                                        std::shared_ptr<BridgeSink> bridge) -> std::shared_ptr<ILink> {
    if (!bridge) throw ValueError("a unit link needs a signal hub");
    auto link = std::make_shared<UnitLink>(options.backend, scan_row_of(unit), *bridge, display, options.clock);
    link->set_link_with(link_with_of(unit));
    link->set_slot_routines(options.routines);
    link->set_workers(options.workers);
    // UnitLink holds the hub as a plain reference, so the link must also own the shared pointer or
    // that reference could dangle. Moving the pointer here does not move the hub itself.
    link->keep_alive(std::move(bridge));
    return link;
  };
}

}  // namespace pivotta
