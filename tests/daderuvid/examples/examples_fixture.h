#pragma once
// The sample programs on the fake radio: the units a scan hears, virtual units
// behind their connections (set up per test before the program sees them), and
// the program's printed lines.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "daderuvid/timebase.h"
#include "platform/interrupt.h"
#include "tests/daderuvid/discovery/discovery_fixture.h"
#include "tests/support/text_lines.h"

namespace daderuvid::testing {

inline const std::vector<std::uint8_t> HEAD_MAC{0xA0, 1, 1, 1, 1, 1};
inline const std::vector<std::uint8_t> HEAD2_MAC{0xA1, 1, 1, 1, 1, 2};
inline const std::vector<std::uint8_t> SLIDE_MAC{0xB0, 2, 2, 2, 2, 2};
inline const std::vector<std::uint8_t> OTHER_MAC{0xD0, 4, 4, 4, 4, 4};

// One unit in range, and the radio that hears them: a unit with `answers` is
// served by a virtual unit of that family once the program connects, set up
// by `prepare` first. The id of a unit's radio handle is where a Vision
// Module's address is read from.
using ExampleUnit = ScriptedUnit;
using ExampleRadio = ScriptedRadio;

inline ExampleUnit head_unit(std::vector<std::uint8_t> mac = HEAD_MAC, std::string id = "H", std::int64_t rssi = -40,
                        bool answers = true) {
  ExampleUnit u{.id = std::move(id), .model = &RIRE_VEDO_V3(), .adv = adv(std::move(mac), DdvSetup::PAN_TILT),
                .rssi = rssi};
  if (answers) {
    u.answers = VirtualFamily::HEAD;
    u.reports = DdvSetup::PAN_TILT;
  }
  return u;
}
inline ExampleUnit slider_unit() {
  return {.id = "S", .model = &SLIDE_MODULE_V3(), .adv = adv(SLIDE_MAC, DdvSetup::SLIDE_ONLY), .rssi = -55,
          .answers = VirtualFamily::SLIDE_MODULE, .reports = DdvSetup::SLIDE_ONLY};
}
inline ExampleUnit dolly_unit() {
  return {.id = "D", .model = &DUZAZ_IZ(), .adv = adv(OTHER_MAC, DdvSetup::DOLLY_ONLY), .rssi = -45,
          .answers = VirtualFamily::DOLLY, .reports = DdvSetup::DOLLY_ONLY};
}
inline ExampleUnit tripod_unit() {
  return {.id = "T", .model = &DORIRO_Z(), .adv = adv(OTHER_MAC, DdvSetup::NONE), .rssi = -45,
          .answers = VirtualFamily::TRIPOD};
}
// A Vision Module advertises no address of its own: the library reads it from
// the radio's handle, as a desktop radio names units by address.
inline ExampleUnit vision_unit() {
  return {.id = "C0:03:03:03:03:03", .model = &VISION_MODULE(), .adv = adv({}, DdvSetup::NONE), .rssi = -60};
}

// The printed text cut into lines (without their line ends).
using testsupport::lines_of;

// The text with every match of `pattern` replaced, for the parts of a printed
// line that change from run to run (a time stamp, a duration).
inline std::string masked(const std::string& text, const std::string& pattern, const std::string& with) {
  return std::regex_replace(text, std::regex(pattern), with);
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
  std::shared_ptr<ExampleRadio> radio(std::vector<ExampleUnit> units) {
    radio_ = std::make_shared<ExampleRadio>(std::move(units));
    return radio_;
  }
  // Nothing left open on the given radio, and the radio itself still open.
  void expect_closed_but_radio_kept() {
    EXPECT_EQ(radio_->open_links(), 0u);
    EXPECT_TRUE(connecting::open_devices().empty());
    EXPECT_FALSE(radio_->is_disposed());
  }

  std::shared_ptr<ExampleRadio> radio_;
  std::ostringstream out_;
};

}  // namespace daderuvid::testing
