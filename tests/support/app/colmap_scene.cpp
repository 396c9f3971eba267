#include "tests/support/app/colmap_scene.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <fmt/format.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/core/atomic_file.h"
#include "app/core/paths.h"
#include "tests/support/app/image_files.h"
#include "tests/support/app/session_fixture.h"

namespace pivotta::testing {

namespace {

// Noise summed over many scales: every patch of the plate looks like no other,
// so a feature detector finds corners and blobs at every size and matches them
// without mix-ups. A flat band round the edge, of the background's grey, keeps
// features off the plate's rim, where they would half lie on the background.
cv::Mat texture(int side, std::uint64_t seed, int band, int background) {
  cv::RNG rng(seed);
  cv::Mat sum(side, side, CV_32FC1, cv::Scalar(0));
  for (double sigma = 1.5; sigma <= side / 24.0; sigma *= 2.0) {
    cv::Mat noise(side, side, CV_32FC1);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 1.0);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), sigma);
    cv::Scalar mean;
    cv::Scalar dev;
    cv::meanStdDev(noise, mean, dev);
    sum += noise / dev[0];
  }
  cv::Mat img;
  cv::normalize(sum, sum, 0.0, 255.0, cv::NORM_MINMAX);
  sum.convertTo(img, CV_8UC1);
  cv::equalizeHist(img, img);
  img(cv::Rect(0, 0, side, band)).setTo(background);
  img(cv::Rect(0, side - band, side, band)).setTo(background);
  img(cv::Rect(0, 0, band, side)).setTo(background);
  img(cv::Rect(side - band, 0, band, side)).setTo(background);
  return img;
}

cv::Matx33d rz(double a) {
  return {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
}

}  // namespace

std::string plate_photo(const PlateScene& scene, int n) {
  return scene.blanks ? fmt::format("plate r01 s{:03}.jpg", n) : fmt::format("plate_r01_s{:03}.jpg", n);
}

void write_plate_session(const std::filesystem::path& folder, const PlateScene& scene) {
  FixtureSession s = turntable({.session = "plate", .stops = scene.stops, .width = 16, .height = 12});
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    s.rows[i].photo = plate_photo(scene, static_cast<int>(s.rows[i].stop));
    s.rows[i].sidecar = SidecarKind::none;
  }
  write_session(folder, s);

  // The camera stays at turn 0's place in the room: distance and height from
  // the plate's centre, looking at the axis, pitched down.
  const double d = scene.geo.distance / 100.0;
  const double h = scene.geo.height / 100.0;
  const double p = scene.geo.pitch * std::numbers::pi / 180.0;
  const cv::Vec3d centre(d, 0.0, h);
  const cv::Vec3d forward(-std::cos(p), 0.0, std::sin(p));
  const cv::Vec3d right = cv::normalize(forward.cross(cv::Vec3d(0, 0, 1)));
  const cv::Vec3d down = forward.cross(right);
  const cv::Matx33d r_room(right[0], right[1], right[2], down[0], down[1], down[2], forward[0], forward[1],
                           forward[2]);
  // Rendered at twice the size and shrunk by area, so the texture does not alias.
  // Pixel centres: COLMAP counts from the pixel's corner, OpenCV from its centre.
  const double f = scene.focal / scene.sensor * scene.width;
  const double k = 2.0;
  const cv::Matx33d camera(k * f, 0, k * scene.width / 2.0 - 0.5, 0, k * f, k * scene.height / 2.0 - 0.5, 0, 0, 1);
  const int side = 2048;
  const int background = 24;
  const cv::Mat tex = texture(side, scene.seed, side / 20, background);
  const double px = scene.plate / side;
  // Texture pixel (column, row) to plate coordinates (metres, in the plate's own frame).
  const cv::Matx33d on_plate(px, 0, -scene.plate / 2 + px / 2, 0, -px, scene.plate / 2 - px / 2, 0, 0, 1);

  for (const FixtureShot& row : s.rows) {
    // The plate turns clockwise seen from above as TURN grows.
    const double turn = row.turn.value_or(row.turn_target) * std::numbers::pi / 180.0;
    const cv::Matx33d m = r_room * rz(-s.direction * turn);
    const cv::Vec3d t = -(r_room * centre);
    const cv::Matx33d plane(m(0, 0), m(0, 1), t[0], m(1, 0), m(1, 1), t[1], m(2, 0), m(2, 1), t[2]);
    const cv::Matx33d hmg = camera * plane * on_plate;
    cv::Mat big;
    cv::warpPerspective(tex, big, cv::Mat(hmg), cv::Size(static_cast<int>(k) * scene.width,
                                                         static_cast<int>(k) * scene.height),
                        cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(background));
    cv::Mat img;
    cv::resize(big, img, cv::Size(scene.width, scene.height), 0, 0, cv::INTER_AREA);
    write_file_atomic(folder / path_from_utf8(row.photo), jpeg_of(img, 95));
  }
  if (scene.black_mask > 0) {
    const std::string png = png_of(cv::Mat(scene.height, scene.width, CV_8UC1, cv::Scalar(0)));
    const std::string name = plate_photo(scene, scene.black_mask);
    std::filesystem::create_directories(folder / "masks");
    write_file_atomic(folder / "masks" / path_from_utf8(name.substr(0, name.size() - 4) + ".png"),
                      png);
  }
}

}  // namespace pivotta::testing
