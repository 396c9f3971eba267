#pragma once
// The keyed-motion tests read their tables from one case file per subject in
// tests/data/app/keyframes/: motion keys, numbers that may be written as "nan",
// "inf" or "-inf", and plan segments as the plan renders them. Any thread; no
// time is read.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/source_paths.h"
#include "app/core/values.h"
#include "app/keyframes/motion_key.h"
#include "app/keyframes/rt_plan.h"

namespace pivotta::testing {

inline Json load_cases(const std::string& name) {
  const auto path = std::filesystem::path(::pivotta::testing::test_data_dir()) / "app" / "keyframes" / name;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("no case file " + path.string());
  return Json::parse(in);
}

// A number, or one of the texts "nan", "inf", "-inf".
inline double real(const Json& value) {
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    if (s == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (s == "inf") return std::numeric_limits<double>::infinity();
    if (s == "-inf") return -std::numeric_limits<double>::infinity();
    throw std::runtime_error("not a number in a case file: " + s);
  }
  return value.get<double>();
}

// A key written as {"t": 0, "v": {"PAN": 0}, "interp": "ease", "w": 0.4}; a
// null position is left out, as a key read from the settings leaves it out.
inline MotionKey key_of(const Json& j) {
  MotionKey k;
  k.t = real(j.at("t"));
  for (const auto& [axis, value] : j.at("v").items()) {
    if (!value.is_null()) k.v.set(axis, real(value));
  }
  if (j.contains("interp")) k.interp = j.at("interp").get<std::string>();
  if (j.contains("w")) k.w = real(j.at("w"));
  return k;
}

inline MotionKeys keys_of(const Json& list) {
  MotionKeys keys;
  for (const Json& j : list) keys.push_back(key_of(j));
  return keys;
}

inline std::set<std::string, std::less<>> names_of(const Json& list) {
  std::set<std::string, std::less<>> out;
  for (const Json& j : list) out.insert(j.get<std::string>());
  return out;
}

inline RtHow how_of(const std::string& name) {
  for (RtHow how : {RtHow::STILL, RtHow::GLIDE, RtHow::POSE, RtHow::WITH_RIG}) {
    if (how_name(how) == name) return how;
  }
  throw std::runtime_error("no such how: " + name);
}

// A segment as RtSegment::to_json writes it (entries a kind lacks stay default).
inline RtSegment segment_of(const Json& j) {
  RtSegment seg;
  seg.i = j.at("i").get<std::int64_t>();
  seg.T = real(j.at("T"));
  seg.accel = j.value("accel", 0.2);
  seg.min_T = real(j.at("min_T"));
  for (const auto& [axis, r] : j.at("axes").items()) {
    RtAxisPlan rec;
    rec.how = how_of(r.at("how").get<std::string>());
    rec.dist = real(r.at("dist"));
    rec.speed = r.value("speed", 0.0);
    rec.accel = r.value("accel", 0.0);
    rec.sdk = r.value("sdk", "");
    rec.rig = r.value("rig", false);
    seg.axes.emplace_back(axis, rec);
  }
  return seg;
}

inline RtPlan plan_of(const Json& list) {
  RtPlan plan;
  for (const Json& j : list) plan.push_back(segment_of(j));
  return plan;
}

}  // namespace pivotta::testing
