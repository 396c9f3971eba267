#pragma once
// The photo fixtures as the widgets receive them: a JPEG photo's bytes (its own
// preview) or the preview a raw file holds, as shared Bytes with the photo's
// path; and a look at a picture of the fixtures' scenes, which show a sun in
// the upper left of a blue sky and green ground below, to tell whether it stands
// upright. GUI thread; no time is read.

#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QString>

#include "app/core/paths.h"
#include "app/core/values.h"
#include "capture/capture_engines.h"
#include "tests/capture/capture_fixtures.h"

namespace pivotta::testing {

struct PhotoFixture {
  QString path;
  Bytes jpeg;
};

// A committed fixture: a JPEG's own bytes, or the largest preview in a raw file.
inline PhotoFixture photo(const std::string& name) {
  const std::filesystem::path file = capture_test::photo_fixture(name);
  std::string bytes;
  if (capture::lower_extension_of(file) == ".jpg") {
    bytes = capture_test::read_file(file);
  } else {
    const std::vector<std::string> previews = capture::preview_jpegs(file);
    if (!previews.empty()) bytes = previews.front();
  }
  return {path_to_qstring(file), std::make_shared<const std::string>(std::move(bytes))};
}

inline Bytes bytes_of(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

inline bool is_sun(QColor c) {
  return c.red() > 200 && c.green() > 160 && c.blue() < 130;
}
inline bool is_sky(QColor c) {
  return c.blue() > 180 && c.blue() > c.red() + 40;
}
inline bool is_ground(QColor c) {
  return c.green() > c.red() + 30 && c.green() > c.blue() + 30;
}

// Whether a picture of a fixture scene (filling `image` from `left`, `top`, `w`
// x `h` pixels) stands upright: the sun a fifth in and a sixth down, sky at the
// top right, ground at the bottom right (the bottom left may hold a caption).
inline bool looks_upright(const QImage& image, int left, int top, int w, int h) {
  const auto at = [&](double fx, double fy) {
    return QColor(image.pixel(left + static_cast<int>(fx * w), top + static_cast<int>(fy * h)));
  };
  return is_sun(at(0.2, 1.0 / 6)) && is_sky(at(0.95, 0.05)) && is_ground(at(0.95, 0.95));
}
inline bool looks_upright(const QImage& image) {
  return looks_upright(image, 0, 0, image.width(), image.height());
}

}  // namespace pivotta::testing
