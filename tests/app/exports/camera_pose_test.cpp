// Camera poses, quaternions and the number text against values made once by
// python3 from the written formulas (tests/data/app/exports/make_pose_cases.py),
// compared exactly.

#include "app/exports/camera_pose.h"

#include <gtest/gtest.h>

#include <map>
#include <string_view>

#include "app/exports/rc_export.h"
#include "tests/app/exports/export_test_support.h"

namespace pivotta {
namespace {

using exports_test::data_dir;
using exports_test::read_json;

// A key that is absent and a key holding null both mean no reading, which is not the same as a
// reading of 0.
std::optional<double> maybe(const Json& j, const char* key) {
  if (!j.contains(key) || j.at(key).is_null()) return std::nullopt;
  return j.at(key).get<double>();
}

TEST(CameraPose, MatchesTheFormulasExactly) {
  const Json cases = read_json(data_dir() / "pose_cases.json");
  // Guards against a cut or empty data file, with which the loop below would pass without checking
  // anything.
  ASSERT_GE(cases.at("poses").size(), 40u);
  for (const Json& c : cases.at("poses")) {
    const std::string name = c.at("name");
    PhotoRecord row;
    // The target goes in as a raw cell, as it would come from a table, while the readings below
    // have fields of their own.
    if (c.at("row").contains("turn_target_deg")) row.cells.emplace_back("turn_target_deg", c.at("row").at("turn_target_deg"));
    row.turn = maybe(c.at("row"), "turn");
    row.tilt = maybe(c.at("row"), "tilt");
    row.slide = maybe(c.at("row"), "slide");
    Session sess;
    sess.direction = c.at("sess").at("direction");
    sess.tilt0 = maybe(c.at("sess"), "tilt0");
    sess.slide0 = maybe(c.at("sess"), "slide0");
    // A null leaves the session's own default in place, so the pose is worked out without a taught
    // reference.
    if (!c.at("sess").at("tilt_ref").is_null()) sess.tilt_ref = c.at("sess").at("tilt_ref");
    const Json& g = c.at("geo");
    const Geo geo{.distance = g.at("distance"), .height = g.at("height"), .pitch = g.at("pitch"), .turn_cw = g.at("turn_cw"),
                  .tilt_up = g.at("tilt_up"), .slide = g.at("slide")};
    const CameraPose pose = camera_pose(row, sess, geo);
    for (int i = 0; i < 3; ++i) {
      // EXPECT_EQ compares doubles without tolerance, so even reordering a sum in the formulas can
      // make this fail.
      EXPECT_EQ(pose.centre[i], c.at("centre")[i].get<double>()) << name << " centre " << i;
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(pose.rotation[i][k], c.at("rotation")[i][k].get<double>()) << name << " rotation " << i << k;
      }
    }
    const Quaternion q = quat(pose.rotation);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(q[i], c.at("quat")[i].get<double>()) << name << " quat " << i;
    // A quaternion and its negative describe the same rotation, so the sign is fixed by keeping
    // the first component, the scalar part, from being negative.
    EXPECT_GE(q[0], 0.0) << name;
    // Twelve texts in the order of the data file: the three centre values, then the rotation row
    // by row.
    std::vector<std::string> texts;
    for (double v : pose.centre) texts.push_back(fmt(v));
    for (const Vec3& r : pose.rotation) {
      for (double v : r) texts.push_back(fmt(v));
    }
    EXPECT_EQ(Json(texts), c.at("fmt")) << name;
  }
}

// Covers rotations where the scalar part is zero or small, so that a formula dividing by it would
// fail.
TEST(CameraPose, QuaternionsOfTheEdgeRotations) {
  const Json cases = read_json(data_dir() / "pose_cases.json");
  for (const Json& c : cases.at("quats")) {
    Rotation rm;
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 3; ++k) rm[i][k] = c.at("rows")[i][k];
    }
    const Quaternion q = quat(rm);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(q[i], c.at("quat")[i].get<double>()) << c.at("rows").dump() << " " << i;
  }
  // The written examples, as they read.
  EXPECT_EQ(quat({Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}), (Quaternion{1, 0, 0, 0}));
  // A half turn about X: the diagonal sums to -1, so the scalar part is 0 and the whole weight
  // falls on the X component.
  EXPECT_EQ(quat({Vec3{1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, -1}}), (Quaternion{0, 1, 0, 0}));
  EXPECT_EQ(quat({Vec3{-1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1}}), (Quaternion{0, 0, 0, 1}));
  // This one cycles the three axes. Its diagonal sums to 0, so the scalar part is sqrt(1 + 0) / 2
  // = 0.5, and the other three are equal to it.
  EXPECT_EQ(quat({Vec3{0, 0, 1}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}), (Quaternion{0.5, 0.5, 0.5, 0.5}));
}

TEST(CameraPose, NumberText) {
  const Json cases = read_json(data_dir() / "pose_cases.json");
  for (const Json& c : cases.at("fmt")) EXPECT_EQ(fmt(c[0].get<double>()), c[1].get<std::string>()) << c.dump();
  // The texts fit nine decimals with trailing zeros dropped: 12.3456789 is kept whole, while 1 +
  // 4e-10 rounds to 1. A tiny negative value keeps its sign and reads -0, which is pinned here on
  // purpose.
  const struct {
    double v;
    const char* text;
  } written[] = {{2.0, "2"},   {0.5, "0.5"},   {0.1 + 0.2, "0.3"},  {12.3456789, "12.3456789"}, {1 + 4e-10, "1"},
                 {1e-13, "0"}, {1e-12, "0"},   {2.5e-10, "0"},      {-2.5e-10, "-0"}};
  for (const auto& w : written) EXPECT_EQ(fmt(w.v), w.text) << w.v;
}

TEST(CameraPose, VectorsAndFailures) {
  EXPECT_EQ(cross({1, 0, 0}, {0, 1, 0}), (Vec3{0, 0, 1}));
  // A vector of no length comes back as it is, where dividing by its length would give NaN.
  EXPECT_EQ(norm({0, 0, 0}), (Vec3{0, 0, 0}));
  EXPECT_EQ(norm({3, 0, 4}), (Vec3{0.6, 0, 0.8}));
  // At turn 0 and pitch 0 the camera looks along -X with its right on +Y.
  Session sess;
  PhotoRecord row;
  row.turn = 0.0;
  // The distance of 0.6 and height of 0.15 in the expected centre are the defaults of Geo; only
  // the pitch is set here.
  const CameraPose pose = camera_pose(row, sess, {.pitch = 0.0});
  EXPECT_EQ(pose.centre, (Vec3{0.6, 0.0, 0.15}));
  EXPECT_EQ(pose.rotation[0], (Vec3{0, 1, 0}));
  EXPECT_EQ(pose.rotation[2], (Vec3{-1, 0, 0}));
  // A target that is not a number, and no reading to fall back on.
  PhotoRecord bad = exports_test::record({{"turn_target_deg", "abc"}});
  try {
    // A try block is used because the message itself is checked, which EXPECT_THROW alone would
    // not do.
    camera_pose(bad, sess, {});
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "could not convert string to float: 'abc'");
  }
}

// Each slider choice the PHOTOGRAMMETRY tab offers moves the camera the way its
// label says: 10 cm of slide from the start raise it, lower it, bring it
// nearer the plate's axis or farther, or change nothing. (The masks' choices:
// masks_test.cpp.)
TEST(CameraPose, EachSliderChoiceMovesTheCameraAsItsLabelSays) {
  // The slide goes from 30 to 40 cm, which is 0.10 m. Raising turns the height of 0.15 into 0.25
  // and lowering turns it into 0.05, while moving towards or away turns the distance of 0.6 into
  // 0.5 or 0.7.
  const std::map<std::string_view, Vec3> centre_for{{"Slider raises the camera", {0.6, 0.0, 0.25}},
                                                    {"Slider lowers the camera", {0.6, 0.0, 0.05}},
                                                    {"Slider moves the camera toward the object", {0.5, 0.0, 0.15}},
                                                    {"Slider moves the camera away from the object", {0.7, 0.0, 0.15}},
                                                    {"Ignore the slider", {0.6, 0.0, 0.15}}};
  // Together with the lookup of each label below, this makes a choice that is added or renamed
  // fail here until its effect is written down.
  ASSERT_EQ(SLIDE_USE.size(), centre_for.size());
  Session sess;
  sess.slide0 = 30.0;
  PhotoRecord row;
  row.turn = 0.0;
  row.slide = 40.0;
  for (const auto& [key, label] : SLIDE_USE) {
    ASSERT_TRUE(centre_for.contains(label)) << label;
    const CameraPose pose = camera_pose(row, sess, {.slide = std::string(key)});
    // A small tolerance is needed because sums such as 0.15 + 0.1 need not equal the written
    // decimal to the last bit.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(pose.centre[i], centre_for.at(label)[i], 1e-12) << key << " " << i;
  }
}

}  // namespace
}  // namespace pivotta
