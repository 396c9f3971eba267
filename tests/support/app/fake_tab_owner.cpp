/*
 * Answers a panel from public fields the test fills, and notes what the panel asked for. An axis
 * is resolved in two steps: places gives the unit's address and device axis, then unit_links gives
 * the link under that address. Both are searched in order and nothing here is locked, so the calls
 * belong on one thread.
 */
#include "tests/support/app/fake_tab_owner.h"

#include <algorithm>

#include "app/core/errors.h"

namespace pivotta::testing {

std::unique_ptr<capture::CameraEngine> NoEngines::make(const EngineSetup& setup) {
  throw ValueError("no camera engine in this test: " + setup.kind);
}

std::shared_ptr<ScriptedLink> FakeTabOwner::add_unit(const std::string& axis, const std::string& sdk,
                                                     const std::string& tail) {
  auto l = std::make_shared<ScriptedLink>(clock_);
  const std::string mac = "02:5A:11:00:0A:" + tail;
  // The address has to be scripted before add_link, which reads it from the link to file the unit.
  l->script([&](LinkScript& s) {
    s.mac = mac;
    s.session = mac + "@1700000000.000";
    s.axes = {{sdk, axis}};
  });
  add_link(axis, sdk, l);
  return l;
}

void FakeTabOwner::add_link(const std::string& axis, const std::string& sdk, std::shared_ptr<ILink> link) {
  // Copied out before the link is moved into the list, as the pointer is null afterwards.
  const std::string mac = link->mac();
  unit_links.emplace_back(mac, std::move(link));
  set_axis(axis, AxisPlace{mac, sdk});
}

void FakeTabOwner::set_axis(const std::string& axis, const AxisPlace& place) {
  for (auto& [name, p] : places) {
    if (name == axis) {
      // Replaced in place, so the axis keeps its position in the order; a new axis goes to the
      // end.
      p = place;
      return;
    }
  }
  places.emplace_back(axis, place);
}

void FakeTabOwner::drop_axis(const std::string& axis) {
  std::erase_if(places, [&](const auto& p) { return p.first == axis; });
}

std::optional<AxisLink> FakeTabOwner::axis_link(std::string_view logical) const {
  const auto place = axis_place(logical);
  if (!place) return std::nullopt;
  auto l = link_of(place->mac);
  // An axis can have a place while its unit has no link, and the panel then gets no AxisLink.
  if (!l) return std::nullopt;
  return AxisLink{std::move(l), place->sdk};
}

bool FakeTabOwner::ask(const std::string& /*title*/, const std::string& text) {
  asked.push_back(text);
  return answer;
}

std::optional<std::size_t> FakeTabOwner::choose(const std::string& /*title*/, const std::string& text,
                                                const std::vector<std::string>& /*options*/) {
  // Shares one list with ask(), so a test sees both kinds of question in the order they came.
  asked.push_back(text);
  return choice;
}

Json FakeTabOwner::axis_profile(const std::string& mac, const std::string& sdk) const {
  const auto unit = profiles.find(mac);
  if (unit == profiles.end()) return Json::object();
  return unit->value(sdk, Json::object());
}

std::optional<AxisPlace> FakeTabOwner::axis_place(std::string_view logical) const {
  for (const auto& [name, place] : places) {
    if (name == logical) return place;
  }
  return std::nullopt;
}

std::shared_ptr<ILink> FakeTabOwner::link_of(const std::string& mac) const {
  for (const auto& [m, l] : unit_links) {
    if (m == mac) return l;
  }
  return nullptr;
}

Json FakeTabOwner::unit_entry(const std::string& mac) const {
  const Json* e = store.find(mac);
  return e == nullptr ? Json::object() : *e;
}

bool FakeTabOwner::offer_use_as(const std::string& want, const std::string& job,
                                const std::optional<std::vector<std::string>>& only) {
  offers.push_back({want, job, only});
  return offer_taken;
}

std::vector<std::shared_ptr<ILink>> FakeTabOwner::links() const {
  std::vector<std::shared_ptr<ILink>> out;
  for (const auto& [mac, l] : unit_links) out.push_back(l);
  return out;
}

bool FakeTabOwner::save_units() {
  ++units_saved;
  // A value from save() counts as failure here. The counter has already gone up, so it counts
  // attempts, failed ones included.
  return !store.save(clock_->wall()).has_value();
}

const UnitTables& FakeTabOwner::unit_tables() const {
  // Rebuilt from empty at each call, so a dropped axis does not linger. The caller gets a
  // reference to this one member, whose contents the next call replaces.
  tables_ = UnitTables{};
  for (const auto& [mac, l] : unit_links) {
    tables_.links[mac] = l;
    tables_.link_info[mac] = Json::object();
  }
  for (const auto& [axis, place] : places) tables_.axis_map[axis] = place;
  for (const auto& [mac, st] : status.items()) tables_.link_status[mac] = StatusReport::from_json(st);
  return tables_;
}

std::optional<std::size_t> FakeTabOwner::menu(const std::vector<std::string>& entries, ScreenPoint /*at*/) {
  menus.push_back(entries);
  return menu_choice;
}

Prompter& FakeTabOwner::prompter() { return *prompter_; }

std::string FakeTabOwner::start_dir(const std::vector<std::string>& candidates) const {
  for (const std::string& c : candidates) {
    // Blank means empty or only spaces and tabs: of "", "  " and "D:/out" the last is returned,
    // untrimmed and without a look at the disk.
    if (c.find_first_not_of(" \t") != std::string::npos) return c;
  }
  return {};
}

}  // namespace pivotta::testing
