#pragma once
// The sample programs on the scripted radio: the units a scan hears, virtual
// units behind their connections, and the program's printed lines.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/interrupt.h"
#include "tests/daderuvid/discovery/discovery_fixture.h"

namespace daderuvid::testing {

inline const std::vector<std::uint8_t> HEAD_MAC{0xA0, 1, 1, 1, 1, 1};
inline const std::vector<std::uint8_t> HEAD2_MAC{0xA1, 1, 1, 1, 1, 2};
inline const std::vector<std::uint8_t> SLIDE_MAC{0xB0, 2, 2, 2, 2, 2};
inline const std::vector<std::uint8_t> VISION_MAC{0xC0, 3, 3, 3, 3, 3};

inline ScriptedUnit scripted_head(std::vector<std::uint8_t> mac = HEAD_MAC, std::string id = "H",
                                  std::int64_t rssi = -40, bool answers = true) {
  ScriptedUnit u{.id = std::move(id), .model = &RIRE_VEDO_V3(), .adv = adv(std::move(mac), DdvSetup::PAN_TILT),
                 .rssi = rssi};
  if (answers) {
    u.answers = VirtualFamily::HEAD;
    u.reports = DdvSetup::PAN_TILT;
  }
  return u;
}
inline ScriptedUnit scripted_vision() {
  return {.id = "V", .model = &VISION_MODULE(), .adv = adv(VISION_MAC, DdvSetup::NONE), .rssi = -60};
}

// The printed text cut into lines (without their line ends).
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class ExamplesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connecting::forget_open_units();
    platform::clear_interrupt();
  }
  void TearDown() override {
    platform::clear_interrupt();
    connecting::forget_open_units();
  }
  std::shared_ptr<ScriptedRadio> radio(std::vector<ScriptedUnit> units) {
    radio_ = std::make_shared<ScriptedRadio>(std::move(units));
    return radio_;
  }
  // Nothing left open on the given radio, and the radio itself still open.
  void expect_closed_but_radio_kept() {
    EXPECT_EQ(radio_->open_links(), 0u);
    EXPECT_TRUE(connecting::open_devices().empty());
    EXPECT_FALSE(radio_->is_disposed());
  }

  std::shared_ptr<ScriptedRadio> radio_;
  std::ostringstream out_;
};

}  // namespace daderuvid::testing
