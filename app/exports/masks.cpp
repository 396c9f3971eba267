#include "app/exports/masks.h"

#include <algorithm>
#include <cmath>

#include "daderuvid/pyfmt.h"

#if PIVOTTA_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace pivotta {

namespace {

// The working copy's longer side, and the preview's.
constexpr double WORK_SIDE = 1600.0;
constexpr double PREVIEW_SIDE = 900.0;
// Regions smaller than this share of the working image are specks.
constexpr double MIN_AREA_SHARE = 0.002;

#if PIVOTTA_WITH_OPENCV

cv::Mat view_of(const Mask& mask) {
  return cv::Mat(static_cast<int>(mask.height), static_cast<int>(mask.width), CV_8UC1,
                 const_cast<std::uint8_t*>(mask.pixels.data()));
}

Mask mask_of(const cv::Mat& m) {
  Mask out;
  out.width = m.cols;
  out.height = m.rows;
  out.pixels.resize(static_cast<std::size_t>(m.total()));
  cv::Mat into(m.rows, m.cols, CV_8UC1, out.pixels.data());
  m.copyTo(into);
  return out;
}

cv::Mat decode(std::string_view data, int flags) {
  if (data.empty()) return {};
  const cv::Mat buffer(1, static_cast<int>(data.size()), CV_8UC1, const_cast<char*>(data.data()));
  try {
    return cv::imdecode(buffer, flags | cv::IMREAD_IGNORE_ORIENTATION);
  } catch (const cv::Exception&) {
    return {};
  }
}

// max(1, floor(side * s)) as a whole number of pixels.
int scaled(int side, double s) { return std::max(1, static_cast<int>(static_cast<double>(side) * s)); }

#else

[[noreturn]] void need_opencv() { throw ExportError(std::string(MASKS_NEED_OPENCV)); }

#endif

}  // namespace

bool masks_available() { return PIVOTTA_WITH_OPENCV != 0; }

#if PIVOTTA_WITH_OPENCV

MadeMask make_mask(std::string_view data, std::string_view source, std::int64_t offset, std::int64_t grow) {
  const cv::Mat photo = decode(data, cv::IMREAD_GRAYSCALE);
  if (photo.empty()) throw ExportError(std::string(PHOTO_UNREADABLE));
  const int w = photo.cols;
  const int h = photo.rows;
  double s = std::min(1.0, WORK_SIDE / std::max(w, h));
  cv::Mat work;
  if (s < 1.0) {
    cv::resize(photo, work, cv::Size(scaled(w, s), scaled(h, s)), 0, 0, cv::INTER_AREA);
  } else {
    work = photo.clone();
    s = 1.0;
  }
  cv::Mat blurred;
  cv::GaussianBlur(work, blurred, cv::Size(5, 5), 0);
  cv::Mat ignored;
  const double otsu = cv::threshold(blurred, ignored, 0, 255, cv::THRESH_BINARY + cv::THRESH_OTSU);
  const double t = std::max(1.0, std::min(254.0, otsu + static_cast<double>(offset)));
  cv::Mat m;
  cv::threshold(blurred, m, t, 255, source == "dark" ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY);
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5));
  cv::morphologyEx(m, m, cv::MORPH_OPEN, kernel);
  cv::morphologyEx(m, m, cv::MORPH_CLOSE, kernel, cv::Point(-1, -1), 2);
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(m, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  const double min_area = MIN_AREA_SHARE * work.cols * work.rows;
  std::vector<std::vector<cv::Point>> kept;
  for (auto& c : contours) {
    if (cv::contourArea(c) >= min_area) kept.push_back(std::move(c));
  }
  cv::Mat filled = cv::Mat::zeros(work.size(), CV_8UC1);
  cv::drawContours(filled, kept, -1, cv::Scalar(255), cv::FILLED);
  const std::int64_t g = std::max<std::int64_t>(0, daderuvid::pyfmt::round_int(static_cast<double>(grow) * s));
  if (g > 0) {
    const int side = static_cast<int>(2 * g + 1);
    cv::dilate(filled, filled, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(side, side)));
  }
  cv::Mat full;
  cv::resize(filled, full, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
  // The last step writes straight into the mask's own pixels.
  MadeMask made{.mask = {.width = w, .height = h, .pixels = std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)},
                .threshold = t};
  cv::Mat out = view_of(made.mask);
  cv::threshold(full, out, 127, 255, cv::THRESH_BINARY);
  return made;
}

std::string mask_png(const Mask& mask, const std::optional<PixelSize>& size) {
  cv::Mat m = view_of(mask);
  cv::Mat sized;
  if (size && (size->width != mask.width || size->height != mask.height)) {
    cv::resize(m, sized, cv::Size(static_cast<int>(size->width), static_cast<int>(size->height)), 0, 0,
               cv::INTER_NEAREST);
    m = sized;
  }
  std::vector<std::uint8_t> png;
  bool ok = false;
  try {
    ok = cv::imencode(".png", m, png);
  } catch (const cv::Exception&) {
    ok = false;
  }
  if (!ok) throw ExportError(std::string(MASK_UNENCODABLE));
  return std::string(png.begin(), png.end());
}

std::optional<Mask> decode_mask(std::string_view data) {
  const cv::Mat m = decode(data, cv::IMREAD_GRAYSCALE);
  if (m.empty()) return std::nullopt;
  return mask_of(m);
}

QImage mask_preview(std::string_view photo_data, const Mask& mask) {
  const cv::Mat photo = decode(photo_data, cv::IMREAD_COLOR);
  if (photo.empty()) throw ExportError(std::string(PREVIEW_UNREADABLE));
  const double s = std::min(1.0, PREVIEW_SIDE / std::max(photo.cols, photo.rows));
  const cv::Size size(scaled(photo.cols, s), scaled(photo.rows, s));
  cv::Mat small;
  cv::resize(photo, small, size, 0, 0, cv::INTER_AREA);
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
  cv::Mat rgb;
  cv::cvtColor(small, rgb, cv::COLOR_BGR2RGB);
  if (!rgb.isContinuous()) rgb = rgb.clone();
  const QImage view(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.cols) * 3, QImage::Format_RGB888);
  return view.copy();
}

#else

MadeMask make_mask(std::string_view, std::string_view, std::int64_t, std::int64_t) { need_opencv(); }

std::string mask_png(const Mask&, const std::optional<PixelSize>&) { need_opencv(); }

std::optional<Mask> decode_mask(std::string_view) { return std::nullopt; }

QImage mask_preview(std::string_view, const Mask&) { need_opencv(); }

#endif

std::map<std::string, fs::path> mask_sources(const Session& sess) {
  std::map<std::pair<std::int64_t, std::int64_t>, fs::path> twins;
  for (const PhotoRecord& b : sess.backlit) {
    if (b.path) twins[{b.ring_i, b.stop_i}] = *b.path;
  }
  std::map<std::string, fs::path> out;
  for (const PhotoRecord& p : sess.photos) {
    const auto twin = twins.find({p.ring_i, p.stop_i});
    const std::optional<fs::path> source = twin != twins.end() ? std::optional<fs::path>(twin->second) : p.path;
    if (source) out[stem(p.text("photo"))] = *source;
  }
  return out;
}

}  // namespace pivotta
