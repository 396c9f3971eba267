// The masks' module: the image work of app/exports/masks.cpp on OpenCV's core
// and image processing.
#include "app/exports/module/masks_cv.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace pivotta::masks_cv {

namespace {

// The pixels as an image of the library's (no copy).
cv::Mat view_of(const Pixels& p) {
  return cv::Mat(p.height, p.width, p.channels == 1 ? CV_8UC1 : CV_8UC3, const_cast<std::uint8_t*>(p.data),
                 p.stride);
}

// Rows packed at `width` x `height` into `out` (no copy).
cv::Mat packed(std::uint8_t* out, int width, int height, int type) {
  return cv::Mat(height, width, type, out);
}

class CvMaker final : public Maker {
 public:
  double make(const Pixels& photo_pixels, const MaskSteps& steps, std::uint8_t* mask) override {
    const cv::Mat photo = view_of(photo_pixels);
    // At its own size the photo is only read, so it is its own working copy.
    cv::Mat work = photo;
    if (steps.reduce) {
      cv::resize(photo, work_, cv::Size(steps.work_width, steps.work_height), 0, 0, cv::INTER_AREA);
      work = work_;
    }
    cv::GaussianBlur(work, blurred_, cv::Size(5, 5), 0);
    const double otsu = cv::threshold(blurred_, ignored_, 0, 255, cv::THRESH_BINARY + cv::THRESH_OTSU);
    const double t = std::max(1.0, std::min(254.0, otsu + steps.offset));
    cv::threshold(blurred_, m_, t, 255, steps.dark ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY);
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5));
    cv::morphologyEx(m_, m_, cv::MORPH_OPEN, kernel);
    cv::morphologyEx(m_, m_, cv::MORPH_CLOSE, kernel, cv::Point(-1, -1), 2);
    contours_.clear();
    cv::findContours(m_, contours_, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    kept_.clear();
    for (auto& c : contours_) {
      if (cv::contourArea(c) >= steps.min_area) kept_.push_back(std::move(c));
    }
    filled_.create(work.size(), CV_8UC1);
    filled_.setTo(cv::Scalar(0));
    cv::drawContours(filled_, kept_, -1, cv::Scalar(255), cv::FILLED);
    if (steps.grow > 0) {
      const int side = static_cast<int>(2 * steps.grow + 1);
      cv::dilate(filled_, filled_, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(side, side)));
    }
    // Back to the photo's size straight into the mask's own pixels, then made
    // two-valued there.
    cv::Mat out = packed(mask, photo.cols, photo.rows, CV_8UC1);
    cv::resize(filled_, out, cv::Size(photo.cols, photo.rows), 0, 0, cv::INTER_LINEAR);
    cv::threshold(out, out, 127, 255, cv::THRESH_BINARY);
    return t;
  }

 private:
  cv::Mat work_;
  cv::Mat blurred_;
  cv::Mat ignored_;
  cv::Mat m_;
  cv::Mat filled_;
  std::vector<std::vector<cv::Point>> contours_;
  std::vector<std::vector<cv::Point>> kept_;
};

std::unique_ptr<Maker> maker() {
  return std::make_unique<CvMaker>();
}

void resize_nearest(const Pixels& in, int width, int height, std::uint8_t* out) {
  cv::Mat sized = packed(out, width, height, in.channels == 1 ? CV_8UC1 : CV_8UC3);
  cv::resize(view_of(in), sized, cv::Size(width, height), 0, 0, cv::INTER_NEAREST);
}

void preview(const Pixels& photo, const Pixels& mask, int width, int height, std::uint8_t* rgb) {
  const cv::Size size(width, height);
  cv::Mat small;
  cv::resize(view_of(photo), small, size, 0, 0, cv::INTER_AREA);
  cv::Mat inside;
  cv::resize(view_of(mask), inside, size, 0, 0, cv::INTER_NEAREST);
  // Blue, green, red, as the decoded pixels are ordered.
  static constexpr double TINT[3] = {60.0, 40.0, 200.0};
  for (int y = 0; y < small.rows; ++y) {
    auto* px = small.ptr<cv::Vec3b>(y);
    const auto* in = inside.ptr<std::uint8_t>(y);
    for (int x = 0; x < small.cols; ++x) {
      if (in[x] > 0) continue;
      for (int c = 0; c < 3; ++c) px[x][c] = static_cast<std::uint8_t>(px[x][c] * 0.25 + TINT[c] * 0.75);
    }
  }
  cv::Mat out = packed(rgb, width, height, CV_8UC3);
  cv::cvtColor(small, out, cv::COLOR_BGR2RGB);
}

void calling_thread_only() {
  cv::setNumThreads(1);
}

constexpr Api API{.maker = maker,
                  .resize_nearest = resize_nearest,
                  .preview = preview,
                  .calling_thread_only = calling_thread_only};

}  // namespace

}  // namespace pivotta::masks_cv

// The version of the build that made this module (see platform/shared_library.cmake).
extern "C" const char* pivotta_masks_cv_version() { return PIVOTTA_MODULE_VERSION; }

extern "C" const pivotta::masks_cv::Api* pivotta_masks_cv() {
  return &pivotta::masks_cv::API;
}
