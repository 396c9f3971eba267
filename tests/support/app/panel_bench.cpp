/*
 * Wires one real gear and the tabs' Deps to the same fakes, clock and scheduler, so whatever a tab
 * or the gear logs or saves ends up in the bench's own records. Units exist only as entries in the
 * gear's tables, which the methods here edit directly: links and their info by address, axes by
 * logical name, reports by address. The functions handed out hold a pointer to the bench, so it
 * must outlive the tabs built on it.
 */
#include "tests/support/app/panel_bench.h"

#include <algorithm>

#include "app/core/errors.h"

namespace pivotta::testing {

std::unique_ptr<capture::CameraEngine> NoEngines::make(const EngineSetup& setup) {
  throw ValueError("no camera engine in this test: " + setup.kind);
}

bool AnsweringPrompter::ask(const std::string& /*title*/, const std::string& text) {
  asked.push_back(text);
  // The hook is emptied before it is called, so a question asked from inside it does not start it
  // again. The answer is read afterwards, so the hook may still change it.
  if (while_asked) std::exchange(while_asked, nullptr)();
  return answer;
}

std::optional<std::size_t> AnsweringPrompter::choose(const std::string& /*title*/, const std::string& text,
                                                     const std::vector<std::string>& /*options*/) {
  asked.push_back(text);
  if (while_asked) std::exchange(while_asked, nullptr)();
  return choice;
}

PanelBench::PanelBench() {
  // Made in the constructor body, when the members it is handed have all been initialised.
  gear_ = std::make_unique<Gear>(Gear::Deps{
      .backend = nullptr,
      .make_link = nullptr,
      .bridge = bridge_,
      .clock = clock_,
      .scheduler = *scheduler_,
      .workers = nullptr,
      .asking = asking,
      .prefs = prefs_,
      .save_settings = count_save(),
      .log = record_line(),
      .busy = [this] { return busy_state.busy(); },
      .store = UnitStore{},
  });
}

LogFn PanelBench::record_line() {
  return [this](const std::string& text, const std::string& colour) { lines.emplace_back(text, colour); };
}

std::function<void()> PanelBench::count_save() {
  return [this] { ++saved; };
}

RunTabServices PanelBench::services() {
  return RunTabServices{
      .gear = *gear_,
      .prefs = prefs_,
      .log = record_line(),
      .asking = asking,
      .bridge = bridge_,
      .clock = clock_,
      .busy = busy_state,
      .save_settings = count_save(),
      .engines = engines_,
      .workers = workers_,
  };
}

PanoPanel::Deps PanelBench::pano_deps() { return PanoPanel::Deps{.services = services(), .tilt = tilt}; }

MotionPanel::Deps PanelBench::motion_deps() {
  return MotionPanel::Deps{.services = services(), .scheduler = *scheduler_};
}

StackPanel::Deps PanelBench::stack_deps() { return StackPanel::Deps{.services = services()}; }

std::shared_ptr<ScriptedLink> PanelBench::add_unit(const std::string& axis, const std::string& sdk,
                                                   const std::string& tail) {
  // The address is scripted before add_link, which asks the link for it to key the tables.
  auto l = std::make_shared<ScriptedLink>(clock_);
  const std::string mac = "02:5A:11:00:0A:" + tail;
  l->script([&](LinkScript& s) {
    s.mac = mac;
    s.session = mac + "@1700000000.000";
    s.axes = {{sdk, axis}};
  });
  add_link(axis, sdk, l);
  return l;
}

void PanelBench::add_link(const std::string& axis, const std::string& sdk, std::shared_ptr<ILink> link) {
  // Taken before the link is moved into the table, which leaves the pointer null.
  const std::string mac = link->mac();
  UnitTables& t = gear_->tables();
  t.links[mac] = std::move(link);
  t.link_info[mac] = Json::object();
  set_axis(axis, AxisPlace{mac, sdk});
}

void PanelBench::set_axis(const std::string& axis, const AxisPlace& place) {
  // Only the axis entry is replaced; the link that served the axis before stays in the tables.
  gear_->tables().axis_map[axis] = place;
  name(place.mac);
}

void PanelBench::drop_axis(const std::string& axis) { gear_->tables().axis_map.erase(axis); }

void PanelBench::set_links(const std::vector<std::pair<std::string, std::shared_ptr<ILink>>>& links) {
  UnitTables& t = gear_->tables();
  // Axes and reports are left as they are, so an axis may go on naming an address that has no link
  // any more.
  t.links.clear();
  t.link_info.clear();
  for (const auto& [mac, l] : links) {
    t.links[mac] = l;
    t.link_info[mac] = Json::object();
    name(mac);
  }
}

void PanelBench::report(const std::string& mac, const Json& status) {
  gear_->tables().link_status[mac] = StatusReport::from_json(status);
}

void PanelBench::clear_reports() { gear_->tables().link_status.clear(); }

// The aliases written to the gear's store stay; only the four tables are emptied.
void PanelBench::drop_units() {
  UnitTables& t = gear_->tables();
  t.axis_map.clear();
  t.links.clear();
  t.link_info.clear();
  t.link_status.clear();
}

// `display` is asked at this moment, so a test must set it before adding a unit for the name to
// show.
void PanelBench::name(const std::string& mac) { gear_->store().entry(mac)["alias"] = display(mac); }

}  // namespace pivotta::testing
