/*
 * Builds a gear over scripted links and takes units through it: rows go in as a scan result, are
 * ticked and connected, and the link then emits its report. The hub's signals are queued, so the
 * steps that raise them are followed by deliver(), and what they change is to be looked at after
 * that.
 */
#include "tests/support/app/gear_bench.h"

#include <algorithm>

#include <QCoreApplication>

#include "tests/support/app/scripted_link_factory.h"

namespace pivotta::testing {

GearBench::GearBench() {
  gear = std::make_unique<Gear>(Gear::Deps{
      .backend = nullptr,
      .make_link = scripted_links(clock, workers, links),
      .bridge = bridge,
      .clock = clock,
      .scheduler = *scheduler,
      .workers = nullptr,
      .asking = asking,
      .prefs = prefs,
      .save_settings = [this] { ++settings_saved; },
      .log = [this](const std::string& text, const std::string& colour) { lines.emplace_back(text, colour); },
      .busy = [this] { return busy; },
      .store = UnitStore{},
  });
  gear->wire_hub();
}

// closing goes first, because the asking guard reads it through its callback during the steps
// below. The last deliver() hands out what the links still posted while gear and bridge exist;
// members are destroyed after this body.
GearBench::~GearBench() {
  closing = true;
  gear->begin_closing();
  gear->quit_links();
  for (auto& [mac, link] : links) link->end_thread();
  deliver();
}

ScanRow GearBench::head_row(const std::string& tail, const std::string& role, std::int64_t group) {
  ScanRow r;
  r.mac = "02:5A:11:00:0B:" + tail;
  r.name = "ZudaREZ V2";
  r.id = "0B:" + tail;
  r.role = role;
  r.group = group;
  return r;
}

ScanRow GearBench::slider_row(const std::string& tail, std::int64_t group) {
  ScanRow r;
  r.mac = "02:5A:11:00:0B:" + tail;
  r.name = "ZuvovaZUV V3";
  r.id = "0B:" + tail;
  r.role = "-";
  r.group = group;
  return r;
}

Json GearBench::single(const std::string& sdk, const std::string& natural, const std::string& axis) {
  return Json{{"axes", {{sdk, natural}}}, {"sdk_axes", {axis}}, {"firmware", "sim"}, {"layout", "?"},
              {"modules", Json::array()}, {"rig", false}, {"rig_tilt", false}};
}

Json GearBench::rig_info() {
  return Json{{"axes", {{"pan", "PAN"}, {"tilt", "TILT"}, {"slide", "SLIDE"}}},
              {"sdk_axes", {"PAN", "TILT", "SLIDE"}},
              {"firmware", "sim"},
              {"layout", "?"},
              {"modules", {"slider", "tilt"}},
              {"rig", true},
              {"rig_tilt", true}};
}

// A row whose address is listed already is dropped even if its other fields differ, so the first
// one stays. The scan result carries the whole list: A listed, then B, reports A and B the second
// time.
void GearBench::list(const std::vector<ScanRow>& rows) {
  for (const ScanRow& row : rows) {
    const auto same = [&row](const ScanRow& r) { return r.mac == row.mac; };
    if (std::none_of(rows_.begin(), rows_.end(), same)) rows_.push_back(row);
  }
  bridge->scan_done(rows_, "");
  deliver();
}

std::shared_ptr<ScriptedLink> GearBench::link_unit(const ScanRow& row, const Json& info) {
  list({row});
  gear->tick(row.mac, true);
  gear->connect_units();
  deliver();
  // at() throws when the gear has made no link for this address by now.
  const std::shared_ptr<ScriptedLink> link = links.at(row.mac);
  link->emit_linked(info);
  deliver();
  return link;
}

void GearBench::report(const std::string& mac, const Json& status) {
  links.at(mac)->emit_status(status);
  deliver();
}

void GearBench::deliver() { QCoreApplication::processEvents(); }

}  // namespace pivotta::testing
