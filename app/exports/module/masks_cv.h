#pragma once
// What the masks' module (libpivotta_masks) gives app/exports/masks.cpp: the
// image library's steps of a mask, its resampling and its preview, on pixels in
// plain buffers. Only the module links OpenCV, and with it BLAS, LAPACK and TBB,
// so the program loads them at the first mask, not at its start. The program
// and the module are built together; the module states its
// build's version through pivotta_masks_cv_version(), and another build's is refused.
//
// The module's exported function pivotta_masks_cv() gives its table. The
// image library's failures (cv::Exception, a std::exception) reach the caller
// through these calls. Any thread; a Maker is one thread's. No time is read.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pivotta::masks_cv {

inline constexpr const char* ENTRY = "pivotta_masks_cv";

// Pixels of 1 (grey) or 3 (blue, green, red) bytes, rows `stride` bytes apart.
struct Pixels {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int channels = 1;
  std::size_t stride = 0;
};

// How one photo's mask is made, the sizes and numbers worked out by the caller.
struct MaskSteps {
  bool reduce = false;  // work on a copy reduced to work_width x work_height, else on the photo itself
  int work_width = 0;
  int work_height = 0;
  bool dark = false;      // the object is darker than the background
  double offset = 0.0;    // added to the automatic threshold
  double min_area = 0.0;  // smaller regions of the working copy are dropped
  std::int64_t grow = 0;  // working pixels the object grows by; 0 none
};

// Keeps one thread's working images from one mask to the next.
class Maker {
 public:
  virtual ~Maker() = default;
  // The mask of a grey photo, written into `mask` (width x height bytes, rows
  // packed, 0 or 255); the threshold used.
  virtual double make(const Pixels& photo, const MaskSteps& steps, std::uint8_t* mask) = 0;
};

struct Api {
  std::unique_ptr<Maker> (*maker)() = nullptr;
  // `in` resampled by nearest neighbour to width x height, into `out` (rows packed).
  void (*resize_nearest)(const Pixels& in, int width, int height, std::uint8_t* out) = nullptr;
  // The preview of a colour photo at width x height with everything outside
  // `mask` tinted, into `rgb` (red, green, blue, rows packed).
  void (*preview)(const Pixels& photo, const Pixels& mask, int width, int height,
                  std::uint8_t* rgb) = nullptr;
  // From now on the image library works on the calling thread only.
  void (*calling_thread_only)() = nullptr;
};

}  // namespace pivotta::masks_cv
