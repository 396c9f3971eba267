#include "app/exports/masks.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "daderuvid/pyfmt.h"

#if PIVOTTA_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/imageio/image_io.h"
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

// The decoded picture's pixels as an image of the library's (no copy);
// PhotoUnreadable opening with `sentence` when the bytes are no whole picture.
cv::Mat decoded(std::string_view data, imageio::Channels want, imageio::Picture& into, std::string_view sentence) {
  const imageio::Decoded d = imageio::decode(data, want, into);
  if (!d) throw PhotoUnreadable(sentence, d.reason());
  return cv::Mat(into.height(), into.width(), into.channels() == 1 ? CV_8UC1 : CV_8UC3, into.data());
}

// max(1, floor(side * s)) as a whole number of pixels.
int scaled(int side, double s) { return std::max(1, static_cast<int>(static_cast<double>(side) * s)); }

#else

[[noreturn]] void need_opencv() { throw ExportError(std::string(MASKS_NEED_OPENCV)); }

#endif

}  // namespace

PhotoUnreadable::PhotoUnreadable(std::string_view sentence, std::string reason)
    : ExportError(std::string(sentence.substr(0, sentence.size() - (sentence.ends_with('.') ? 1 : 0))) + ": it " +
                  reason + "."),
      reason_(std::move(reason)) {}

bool masks_available() { return PIVOTTA_WITH_OPENCV != 0; }

#if PIVOTTA_WITH_OPENCV

struct MaskMaker::Buffers {
  imageio::Picture photo;
  cv::Mat work;
  cv::Mat blurred;
  cv::Mat ignored;
  cv::Mat m;
  cv::Mat filled;
  std::vector<std::vector<cv::Point>> contours;
  std::vector<std::vector<cv::Point>> kept;
  MadeMask made;
};

MaskMaker::MaskMaker() : buffers_(std::make_unique<Buffers>()) {}

MaskMaker::~MaskMaker() = default;

const MadeMask& MaskMaker::make(std::string_view data, std::string_view source, std::int64_t offset,
                                std::int64_t grow) {
  Buffers& b = *buffers_;
  const cv::Mat photo = decoded(data, imageio::Channels::grey, b.photo, PHOTO_UNREADABLE);
  const int w = photo.cols;
  const int h = photo.rows;
  double s = std::min(1.0, WORK_SIDE / std::max(w, h));
  // At its own size the photo is only read, so it is its own working copy.
  cv::Mat work = photo;
  if (s < 1.0) {
    cv::resize(photo, b.work, cv::Size(scaled(w, s), scaled(h, s)), 0, 0, cv::INTER_AREA);
    work = b.work;
  } else {
    s = 1.0;
  }
  cv::GaussianBlur(work, b.blurred, cv::Size(5, 5), 0);
  const double otsu = cv::threshold(b.blurred, b.ignored, 0, 255, cv::THRESH_BINARY + cv::THRESH_OTSU);
  const double t = std::max(1.0, std::min(254.0, otsu + static_cast<double>(offset)));
  cv::threshold(b.blurred, b.m, t, 255, source == "dark" ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY);
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5));
  cv::morphologyEx(b.m, b.m, cv::MORPH_OPEN, kernel);
  cv::morphologyEx(b.m, b.m, cv::MORPH_CLOSE, kernel, cv::Point(-1, -1), 2);
  b.contours.clear();
  cv::findContours(b.m, b.contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  const double min_area = MIN_AREA_SHARE * work.cols * work.rows;
  b.kept.clear();
  for (auto& c : b.contours) {
    if (cv::contourArea(c) >= min_area) b.kept.push_back(std::move(c));
  }
  b.filled.create(work.size(), CV_8UC1);
  b.filled.setTo(cv::Scalar(0));
  cv::drawContours(b.filled, b.kept, -1, cv::Scalar(255), cv::FILLED);
  const std::int64_t g = std::max<std::int64_t>(0, daderuvid::pyfmt::round_int(static_cast<double>(grow) * s));
  if (g > 0) {
    const int side = static_cast<int>(2 * g + 1);
    cv::dilate(b.filled, b.filled, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(side, side)));
  }
  // Back to the photo's size straight into the mask's own pixels, then made
  // two-valued there.
  b.made.mask.width = w;
  b.made.mask.height = h;
  b.made.mask.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  b.made.threshold = t;
  cv::Mat out = view_of(b.made.mask);
  cv::resize(b.filled, out, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
  cv::threshold(out, out, 127, 255, cv::THRESH_BINARY);
  return b.made;
}

MadeMask make_mask(std::string_view data, std::string_view source, std::int64_t offset, std::int64_t grow) {
  MaskMaker maker;
  return maker.make(data, source, offset, grow);
}

void masks_on_calling_threads_only() {
  // The library's pool is rebuilt by the call, which must not race with another
  // call or with work on the pool: once per process.
  static std::once_flag once;
  std::call_once(once, [] { cv::setNumThreads(1); });
}

std::string mask_png(const Mask& mask, const std::optional<PixelSize>& size) {
  cv::Mat m = view_of(mask);
  cv::Mat sized;
  if (size && (size->width != mask.width || size->height != mask.height)) {
    cv::resize(m, sized, cv::Size(static_cast<int>(size->width), static_cast<int>(size->height)), 0, 0,
               cv::INTER_NEAREST);
    m = sized;
  }
  std::optional<std::string> png = imageio::encode_png(m.data, m.cols, m.rows, 1, m.step[0]);
  if (!png) throw ExportError(std::string(MASK_UNENCODABLE));
  return std::move(*png);
}

std::optional<Mask> decode_mask(std::string_view data) {
  imageio::Picture picture;
  if (!imageio::decode(data, imageio::Channels::grey, picture)) return std::nullopt;
  Mask out{.width = picture.width(), .height = picture.height(), .pixels = {}};
  out.pixels.assign(picture.data(), picture.data() + picture.row_bytes() * static_cast<std::size_t>(picture.height()));
  return out;
}

QImage mask_preview(std::string_view photo_data, const Mask& mask) {
  imageio::Picture picture;
  const cv::Mat photo = decoded(photo_data, imageio::Channels::bgr, picture, PREVIEW_UNREADABLE);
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

struct MaskMaker::Buffers {};

MaskMaker::MaskMaker() = default;

MaskMaker::~MaskMaker() = default;

const MadeMask& MaskMaker::make(std::string_view, std::string_view, std::int64_t, std::int64_t) { need_opencv(); }

MadeMask make_mask(std::string_view, std::string_view, std::int64_t, std::int64_t) { need_opencv(); }

void masks_on_calling_threads_only() {}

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
