#include "app/exports/masks.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "app/exports/module/masks_cv.h"
#include "app/imageio/image_io.h"
#include "daderuvid/pyfmt.h"
#include "platform/shared_library.h"

namespace pivotta {

namespace {

// The working copy's longer side, and the preview's.
constexpr double WORK_SIDE = 1600.0;
constexpr double PREVIEW_SIDE = 900.0;
// Regions smaller than this share of the working image are specks.
constexpr double MIN_AREA_SHARE = 0.002;

// The image library is reached through the masks' own module, loaded at the
// first call that needs it, not when the program starts: OpenCV brings BLAS,
// LAPACK and TBB, which nothing else needs. None when this build has no masks
// or the module cannot be loaded; loaded once per process.
#if PIVOTTA_WITH_OPENCV
const platform::ModuleTable<masks_cv::Api>& masks_module() {
  static const auto loaded =
      platform::load_module_table<masks_cv::Api>(PIVOTTA_MASKS_MODULE, masks_cv::ENTRY, PIVOTTA_MASKS_MODULE_VERSION);
  return loaded;
}
#endif

const masks_cv::Api* image_library() {
#if PIVOTTA_WITH_OPENCV
  return masks_module().table;
#else
  return nullptr;
#endif
}

#if PIVOTTA_WITH_OPENCV
// Why the module gives no masks, without the closing full stop; empty when it does.
std::string masks_unavailable_clause() {
  const auto& loaded = masks_module();
  return loaded.table != nullptr ? std::string() : loaded.unavailable("Masks need OpenCV");
}
#endif

const masks_cv::Api& need_image_library() {
  const masks_cv::Api* api = image_library();
  if (api == nullptr) throw ExportError(masks_unavailable());
  return *api;
}

masks_cv::Pixels pixels_of(const imageio::Picture& p) {
  return {.data = p.data(),
          .width = p.width(),
          .height = p.height(),
          .channels = p.channels(),
          .stride = p.row_bytes()};
}

masks_cv::Pixels pixels_of(const Mask& m) {
  return {.data = m.pixels.data(),
          .width = static_cast<int>(m.width),
          .height = static_cast<int>(m.height),
          .channels = 1,
          .stride = static_cast<std::size_t>(m.width)};
}

// Decodes into `into`; PhotoUnreadable opening with `sentence` when the bytes are
// no whole picture.
void decode_or_refuse(std::string_view data, imageio::Channels want, imageio::Picture& into,
                      std::string_view sentence) {
  const imageio::Decoded d = imageio::decode(data, want, into);
  if (!d) throw PhotoUnreadable(sentence, d.reason());
}

// max(1, floor(side * s)) as a whole number of pixels.
int scaled(int side, double s) { return std::max(1, static_cast<int>(static_cast<double>(side) * s)); }

}  // namespace

PhotoUnreadable::PhotoUnreadable(std::string_view sentence, std::string reason)
    : ExportError(std::string(sentence.substr(0, sentence.size() - (sentence.ends_with('.') ? 1 : 0))) + ": it " +
                  reason + "."),
      reason_(std::move(reason)) {}

bool masks_available() { return image_library() != nullptr; }

namespace {

// The module's sentence ended by `end`, or, in a build without OpenCV, `built_without`;
// empty while masks can be made.
std::string masks_sentence([[maybe_unused]] std::string_view end, [[maybe_unused]] std::string_view built_without) {
#if PIVOTTA_WITH_OPENCV
  const std::string clause = masks_unavailable_clause();
  return clause.empty() ? clause : clause + std::string(end);
#else
  return std::string(built_without);
#endif
}

}  // namespace

std::string masks_unavailable() { return masks_sentence(".", MASKS_NEED_OPENCV); }

std::string masks_unavailable_on_export() {
  return masks_sentence("; exporting without masks.", MASKS_NEED_OPENCV_EXPORT);
}

struct MaskMaker::Buffers {
  imageio::Picture photo;
  std::unique_ptr<masks_cv::Maker> maker;
  MadeMask made;
};

MaskMaker::MaskMaker() : buffers_(std::make_unique<Buffers>()) {}

MaskMaker::~MaskMaker() = default;

const MadeMask& MaskMaker::make(std::string_view data, std::string_view source, std::int64_t offset,
                                std::int64_t grow) {
  const masks_cv::Api& cv = need_image_library();
  Buffers& b = *buffers_;
  if (!b.maker) b.maker = cv.maker();
  decode_or_refuse(data, imageio::Channels::grey, b.photo, PHOTO_UNREADABLE);
  const int w = b.photo.width();
  const int h = b.photo.height();
  double s = std::min(1.0, WORK_SIDE / std::max(w, h));
  masks_cv::MaskSteps steps{.reduce = s < 1.0,
                            .work_width = w,
                            .work_height = h,
                            .dark = source == "dark",
                            .offset = static_cast<double>(offset),
                            .min_area = 0.0,
                            .grow = 0};
  if (steps.reduce) {
    steps.work_width = scaled(w, s);
    steps.work_height = scaled(h, s);
  } else {
    s = 1.0;
  }
  steps.min_area = MIN_AREA_SHARE * steps.work_width * steps.work_height;
  steps.grow = std::max<std::int64_t>(0, daderuvid::pyfmt::round_int(static_cast<double>(grow) * s));
  b.made.mask.width = w;
  b.made.mask.height = h;
  b.made.mask.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  b.made.threshold = b.maker->make(pixels_of(b.photo), steps, b.made.mask.pixels.data());
  return b.made;
}

MadeMask make_mask(std::string_view data, std::string_view source, std::int64_t offset, std::int64_t grow) {
  MaskMaker maker;
  return maker.make(data, source, offset, grow);
}

void masks_on_calling_threads_only() {
  const masks_cv::Api* cv = image_library();
  if (cv == nullptr) return;
  // The library's pool is rebuilt by the call, which must not race with another
  // call or with work on the pool: once per process.
  static std::once_flag once;
  std::call_once(once, [cv] { cv->calling_thread_only(); });
}

std::string mask_png(const Mask& mask, const std::optional<PixelSize>& size) {
  const masks_cv::Api& cv = need_image_library();
  std::optional<std::string> png;
  if (size && (size->width != mask.width || size->height != mask.height)) {
    const int width = static_cast<int>(size->width);
    const int height = static_cast<int>(size->height);
    std::vector<std::uint8_t> sized(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    cv.resize_nearest(pixels_of(mask), width, height, sized.data());
    png = imageio::encode_png(sized.data(), width, height, 1, static_cast<std::size_t>(width));
  } else {
    png = imageio::encode_png(mask.pixels.data(), static_cast<int>(mask.width), static_cast<int>(mask.height),
                              1, static_cast<std::size_t>(mask.width));
  }
  if (!png) throw ExportError(std::string(MASK_UNENCODABLE));
  return std::move(*png);
}

std::optional<Mask> decode_mask(std::string_view data) {
  if (image_library() == nullptr) return std::nullopt;
  imageio::Picture picture;
  if (!imageio::decode(data, imageio::Channels::grey, picture)) return std::nullopt;
  Mask out{.width = picture.width(), .height = picture.height(), .pixels = {}};
  out.pixels.assign(picture.data(), picture.data() + picture.row_bytes() * static_cast<std::size_t>(picture.height()));
  return out;
}

QImage mask_preview(std::string_view photo_data, const Mask& mask) {
  const masks_cv::Api& cv = need_image_library();
  imageio::Picture picture;
  decode_or_refuse(photo_data, imageio::Channels::bgr, picture, PREVIEW_UNREADABLE);
  const double s = std::min(1.0, PREVIEW_SIDE / std::max(picture.width(), picture.height()));
  const int width = scaled(picture.width(), s);
  const int height = scaled(picture.height(), s);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  cv.preview(pixels_of(picture), pixels_of(mask), width, height, rgb.data());
  const QImage view(rgb.data(), width, height, static_cast<qsizetype>(width) * 3, QImage::Format_RGB888);
  return view.copy();
}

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
