#pragma once
// A KeyEditorHost for the key editor's tests: the axes, links, busy and run
// state and clock scale the test sets, and a record of everything the editor
// asked of the tab (log lines, state texts, settings saves, refreshes, goto
// runs, unit jobs and key readings). GUI-thread double: one thread, no time.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/keyframes/key_editor.h"

namespace pivotta::testing {

struct Collect {
  MovedAxes links;
  std::optional<std::int64_t> slot;
  bool store = true;
  std::int64_t id = 0;
};

struct Submitted {
  std::string mac;
  std::string label;
  SlotsJob job;

  friend bool operator==(const Submitted&, const Submitted&) = default;
};

class FakeKeyHost final : public KeyEditorHost {
 public:
  MovedAxes moved{{"PAN", "AA", "pan"}, {"TILT", "AA", "tilt"}};
  LinkSessions sessions{{"AA", "AA@1700000000.000"}};
  bool is_busy = false;
  bool is_running = false;
  bool follow = false;
  std::optional<double> scale;
  std::int64_t frame_count = 120;

  std::vector<std::pair<std::string, std::string>> lines;  // (text, colour)
  std::vector<std::string> states;
  std::vector<std::pair<std::string, AxisValues>> gotos;
  std::vector<Submitted> submitted;
  std::vector<Collect> collects;
  int adopted = 0;
  int saved = 0;
  int refreshed = 0;
  unsigned shown = 0;

  MovedAxes axes() const override { return moved; }
  LinkSessions links() const override { return sessions; }
  bool busy() const override { return is_busy; }
  bool running() const override { return is_running; }
  bool follow_on() const override { return follow; }
  void log(const std::string& text, std::string_view colour) override { lines.emplace_back(text, colour); }
  void set_state(const std::string& text) override { states.push_back(text); }
  std::optional<double> clock_scale() const override { return scale; }
  std::int64_t frames() const override { return frame_count; }
  void adopt_keys() override { ++adopted; }
  void save_prefs() override { ++saved; }
  void refresh() override { ++refreshed; }
  void start_goto(const std::string& what, const AxisValues& pose) override { gotos.emplace_back(what, pose); }
  void submit(const std::string& mac, const std::string& label, const SlotsJob& job) override {
    submitted.push_back({mac, label, job});
  }
  void start_collect(const MovedAxes& links, std::optional<std::int64_t> slot, bool store,
                     std::int64_t request_id) override {
    collects.push_back({links, slot, store, request_id});
  }
  void show(unsigned parts) override { shown |= parts; }

  // The texts of the log lines, in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& [text, colour] : lines) out.push_back(text);
    return out;
  }
  std::string last_state() const { return states.empty() ? std::string() : states.back(); }
};

// The reading record the "keypos" worker sends for request `id`: each axis's
// position (none: the axis gave no reading), then "_rt".
inline Json reading(std::int64_t id, const std::vector<std::pair<std::string, std::optional<double>>>& values,
                    std::optional<std::int64_t> slot, bool ok) {
  Json out = Json::object();
  for (const auto& [axis, value] : values) out[axis] = value ? Json(*value) : Json(nullptr);
  out["_rt"] = Json{{"slot", slot ? Json(*slot) : Json(nullptr)}, {"ok", ok}, {"id", id}};
  return out;
}

// A key at `t` holding `values`, with the default curve and weight.
inline MotionKey key_at(double t, AxisValues values = {{"PAN", 0.0}}, std::optional<std::string> interp = "ease") {
  MotionKey k;
  k.t = t;
  k.v = std::move(values);
  k.interp = std::move(interp);
  k.w = DEFAULT_W;
  return k;
}

// A stamp of slot `slot` stored on the test's link.
inline SlotStamp stored_stamp(std::int64_t slot) {
  return SlotStamp{.slot = slot, .sess = {{"PAN", "AA@1700000000.000"}}, .at = AxisValues{{"PAN", 0.0}}};
}

}  // namespace pivotta::testing
