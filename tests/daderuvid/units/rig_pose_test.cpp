// Rig axes and poses: formatting of axis values, the not-fitted marker,
// indexing and copies, equality and hashing, and the text form.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

#include "daderuvid/motion/rig_pose.h"

namespace daderuvid {
namespace {

TEST(RigAxis, Attributes) {
  struct Case {
    RigAxis axis;
    const char* name;
    const char* label;
    const char* unit;
    bool angular;
  };
  // The rows must stay in the order of RigAxis::members(), since the loop pairs them by position.
  // The units for lengths carry a leading space and the degree sign does not, which lets a value
  // and its unit be joined directly.
  const Case cases[] = {
      {RigAxis::PAN, "PAN", "PAN", "\u00b0", true},
      {RigAxis::TILT, "TILT", "TILT", "\u00b0", true},
      {RigAxis::SLIDE, "SLIDE", "SLIDE", " cm", false},
      {RigAxis::FOCUS, "FOCUS", "FOCUS", " cm", false},
      {RigAxis::JIB_PAN, "JIB_PAN", "JIB PAN", "\u00b0", true},
      {RigAxis::JIB_TILT, "JIB_TILT", "JIB TILT", "\u00b0", true},
  };
  std::size_t i = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(RigAxis::members()[i], c.axis) << c.name;  // declaration order
    // The counter moves on here, after the line above has used it. The macro evaluates its
    // argument once, so each row advances it by exactly one.
    EXPECT_EQ(c.axis.index(), i++);
    EXPECT_EQ(c.axis.name(), c.name);
    EXPECT_EQ(c.axis.label(), c.label);
    EXPECT_EQ(c.axis.unit(), c.unit);
    EXPECT_EQ(c.axis.angular(), c.angular);
  }
  EXPECT_NE(RigAxis::PAN, RigAxis::JIB_PAN);
}

TEST(RigAxis, Format) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    RigAxis axis;
    double value;
    const char* text;
  };
  // Angles get two decimals and lengths one. The values 30.25 and -0.125 are exact in binary and
  // so are true ties: they give 30.3 and -0.13, where rounding half to even would give 30.2 and
  // -0.12. Values that are not finite are spelled out and still get their unit.
  const Case cases[] = {
      {RigAxis::PAN, 12.5, "12.50\u00b0"},
      {RigAxis::SLIDE, 30.25, "30.3 cm"},
      {RigAxis::FOCUS, 100, "100.0 cm"},
      {RigAxis::TILT, -0.125, "-0.13\u00b0"},   // half away from zero
      {RigAxis::PAN, 2.675, "2.67\u00b0"},      // the double lies just below 2.675
      {RigAxis::TILT, -0.004, "-0.00\u00b0"},   // the sign survives
      {RigAxis::SLIDE, 0.05, "0.1 cm"},         // 0.05 is stored just above
      {RigAxis::JIB_TILT, 0.0, "0.00\u00b0"},
      {RigAxis::PAN, std::nan(""), "NaN\u00b0"},
      {RigAxis::SLIDE, inf, "Infinity cm"},
      {RigAxis::SLIDE, -inf, "-Infinity cm"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.axis.format(c.value), c.text) << c.value;
}

TEST(RigPose, Constants) {
  EXPECT_TRUE(RigPose::UNKNOWN.is_empty());
  EXPECT_FALSE(RigPose::ORIGIN.is_empty());
  // The origin is not all zeros: its focus stands at 100 cm.
  EXPECT_EQ(RigPose::ORIGIN[RigAxis::FOCUS], 100.0);
  EXPECT_EQ(RigPose::ORIGIN[RigAxis::PAN], 0.0);
  // Five of the six axes are zero and still count as present, since presence depends on having a
  // value and not on its size.
  EXPECT_EQ(RigPose::ORIGIN.present_axes().size(), 6u);
  EXPECT_EQ(RigPose::UNKNOWN.text(), "RigPose(unknown)");
  EXPECT_EQ(RigPose::ORIGIN.text(),
            "RigPose(PAN 0.00\u00b0, TILT 0.00\u00b0, SLIDE 0.0 cm, FOCUS 100.0 cm, JIB PAN 0.00\u00b0, JIB TILT "
            "0.00\u00b0)");
}

TEST(RigPose, IndexingFollowsTheFieldOfEachAxis) {
  // Six different values, rising in axis order, so two axes mapped to each other's fields would
  // show.
  const RigPose p{.pan_deg = 1, .tilt_deg = 2, .slide_cm = 3, .focus_cm = 4, .jib_pan_deg = 5, .jib_tilt_deg = 6};
  double expected = 1;
  // An axis without a value yields an empty optional, which never equals a number, so this also
  // proves that every axis is set.
  for (const RigAxis axis : RigAxis::members()) EXPECT_EQ(p[axis], expected++) << axis.name();
  // Asking for tilt when only jib tilt is set must give nothing, not the value of the similarly
  // named axis.
  EXPECT_EQ((RigPose{.jib_tilt_deg = 7})[RigAxis::TILT], std::nullopt);
}

TEST(RigPose, PresentAxesAndZero) {
  // Zero is a known position. A test for truth instead of presence would turn this pose into the
  // unknown one.
  const RigPose pan_zero{.pan_deg = 0.0};
  EXPECT_FALSE(pan_zero.is_empty());
  EXPECT_EQ(pan_zero.text(), "RigPose(PAN 0.00\u00b0)");
  EXPECT_NE(pan_zero, RigPose::UNKNOWN);
  const RigPose p{.tilt_deg = -3.0, .jib_pan_deg = 10.0};
  EXPECT_EQ(p.present_axes(), (std::vector<RigAxis>{RigAxis::TILT, RigAxis::JIB_PAN}));
  EXPECT_EQ((RigPose{.pan_deg = 12.5, .slide_cm = 30.25}).text(), "RigPose(PAN 12.50\u00b0, SLIDE 30.3 cm)");
}

TEST(RigPose, FromRawDropsTheNotFittedMarker) {
  EXPECT_EQ(RigPose::from_raw({}), RigPose::UNKNOWN);
  // Here pan at -1 is dropped, whereas the head reader keeps pan and tilt at exactly -1 degree.
  // The two rules differ, so passing a head's angles through this function unchanged would lose
  // real readings.
  EXPECT_EQ(RigPose::from_raw({.pan_deg = -1.0, .tilt_deg = 0.0}), (RigPose{.tilt_deg = 0.0}));
  EXPECT_EQ(RigPose::from_raw({.slide_cm = -1}), RigPose::UNKNOWN);  // the integer marker too
  // The marker is matched exactly: -0.999 and -1.001 are ordinary angles and stay, and no
  // tolerance may be added.
  EXPECT_EQ(RigPose::from_raw({.pan_deg = -0.999, .tilt_deg = -1.001, .focus_cm = -1.0, .jib_tilt_deg = -1.0}),
            (RigPose{.pan_deg = -0.999, .tilt_deg = -1.001}));
  const RigPose all{.pan_deg = 1, .tilt_deg = 2, .slide_cm = 3, .focus_cm = 4, .jib_pan_deg = 5, .jib_tilt_deg = 6};
  EXPECT_EQ(RigPose::from_raw(all), all);
}

TEST(RigPose, WithAxisMakesACopy) {
  const RigPose slide{.slide_cm = 12.0};
  // An empty value clears the axis, so the same call serves for setting and for removing.
  const RigPose cleared = slide.with_axis(RigAxis::SLIDE, std::nullopt);
  EXPECT_TRUE(cleared.is_empty());
  EXPECT_EQ(cleared.text(), "RigPose(unknown)");
  // The source pose must be untouched by the call above.
  EXPECT_EQ(slide.slide_cm, 12.0);

  for (const RigAxis axis : RigAxis::members()) {
    const RigPose set = RigPose::UNKNOWN.with_axis(axis, 7.5);
    // Exactly one axis is present, so setting it neither misses its own field nor touches another.
    EXPECT_EQ(set.present_axes(), std::vector<RigAxis>{axis});
    EXPECT_EQ(set[axis], 7.5);
  }
}

TEST(RigPose, EqualityAndHash) {
  const RigPose a{.pan_deg = 1.5, .focus_cm = 100.0};
  const RigPose b{.pan_deg = 1.5, .focus_cm = 100.0};
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<RigPose>{}(a), std::hash<RigPose>{}(b));
  EXPECT_NE(a, (RigPose{.pan_deg = 1.5}));
  // The two zeros compare equal but have different bit patterns, so a hash taken over the raw bits
  // would break lookups in hashed containers.
  EXPECT_EQ((RigPose{.pan_deg = 0.0}).hash(), (RigPose{.pan_deg = -0.0}).hash());  // equal values, equal hashes
  // Same values on different axes are different poses.
  EXPECT_NE((RigPose{.pan_deg = 1.0}), (RigPose{.jib_pan_deg = 1.0}));
  const std::unordered_set<RigPose> set{a, b, RigPose::ORIGIN, RigPose::UNKNOWN};
  // Four poses go in, but a and b are equal and collapse into one.
  EXPECT_EQ(set.size(), 3u);
}

TEST(AbsoluteReading, DefaultsAndEquality) {
  const AbsoluteReading r{.pose = RigPose{.pan_deg = 3.0}, .at = 12.0};
  // Left out, the trust defaults to true, so code that builds a doubtful reading has to say so
  // explicitly.
  EXPECT_TRUE(r.trusted);
  EXPECT_FALSE(r.slide_fraction.has_value());
  EXPECT_EQ(r, (AbsoluteReading{.pose = RigPose{.pan_deg = 3.0}, .at = 12.0}));
  EXPECT_NE(r, (AbsoluteReading{.pose = RigPose{.pan_deg = 3.0}, .at = 12.0, .trusted = false}));
  // A fraction of 0.0 is a reported position and must not equal a missing one.
  EXPECT_NE(r, (AbsoluteReading{.pose = RigPose{.pan_deg = 3.0}, .at = 12.0, .slide_fraction = 0.0}));
  EXPECT_EQ(std::hash<AbsoluteReading>{}(r), std::hash<AbsoluteReading>{}(AbsoluteReading{r}));
}

}  // namespace
}  // namespace daderuvid
