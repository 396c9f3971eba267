#pragma once
// Object masks: for one photo of a turntable session, which pixels are the
// object (255, kept) and which the background (0, left out by the
// photogrammetry program). A mask is made from a photo by an automatic (Otsu)
// threshold on a working copy at most 1600 pixels on its longer side, cleaned,
// its holes filled, grown and brought back to the photo's stored size (an EXIF
// orientation is not applied, so the mask lines up with the stored pixels).
// Also the mask as PNG, a tinted preview for checking a mask on screen, and
// which photo each mask is made from (the backlit twin when there is one).
//
// The image work uses OpenCV's core and image processing through the masks'
// own module (app/exports/module/), which the first call that needs it loads,
// so the program's start loads nothing of OpenCV. A build may leave it out
// (PIVOTTA_WITH_OPENCV off), or the module may not load: then masks_available()
// is false and every function that needs the library raises masks_unavailable():
// MASKS_NEED_OPENCV in a build without it, else the module's own failure.
// Files are decoded and encoded by app/imageio.
//
// Pure functions without state, and a MaskMaker that keeps one thread's buffers
// from one mask to the next; any thread (the export's mask workers, the tab's
// preview on the GUI thread). Nothing here reads time.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>

#include "app/exports/image_info.h"
#include "app/exports/session_reader.h"

namespace pivotta {

namespace fs = std::filesystem;

inline constexpr std::string_view MASKS_NEED_OPENCV =
    "Masks need OpenCV, which this build of Pivotta was made without. Run scripts/bootstrap and build again.";
// The same, on EXPORT, which goes on without masks.
inline constexpr std::string_view MASKS_NEED_OPENCV_EXPORT =
    "Masks need OpenCV, which this build of Pivotta was made without: exporting without masks.";
inline constexpr std::string_view PHOTO_UNREADABLE = "The photo could not be read.";
inline constexpr std::string_view MASK_UNENCODABLE = "A mask could not be encoded.";
inline constexpr std::string_view PREVIEW_UNREADABLE = "The photo for the mask preview could not be read.";

// A photo the decoder refused: the text is PHOTO_UNREADABLE's (or the
// preview's) with what is wrong, "The photo could not be read: it ends early
// (the file is cut short)."; reason() is what is wrong alone, to follow a file
// name: "ends early (the file is cut short)".
class PhotoUnreadable : public ExportError {
 public:
  PhotoUnreadable(std::string_view sentence, std::string reason);
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// One 8-bit channel, rows packed, every pixel 0 or 255.
struct Mask {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::uint8_t> pixels{};

  friend bool operator==(const Mask&, const Mask&) = default;
};

struct MadeMask {
  Mask mask{};             // at the photo's size
  double threshold = 0.0;  // the brightness that separated object and background, 1 to 254
};

// Whether this build can make masks.
bool masks_available();
// Why masks cannot be made (empty when they can): in a build without OpenCV
// MASKS_NEED_OPENCV, else "Masks need OpenCV, through its module
// libpivotta_masks.so, which could not be loaded: <the files refused, or the
// folders looked in>." The same for EXPORT, which goes on without them
// (MASKS_NEED_OPENCV_EXPORT, or the module's sentence ending "; exporting
// without masks.").
std::string masks_unavailable();
std::string masks_unavailable_on_export();

// The mask of an encoded photo (JPEG, PNG, TIFF). `source` "dark": the object
// is darker than the background (a backlit photo); anything else: brighter.
// `offset` shifts the automatic threshold; `grow` grows the object by that many
// photo pixels. PhotoUnreadable (PHOTO_UNREADABLE and why) when the bytes do
// not hold a whole picture: empty, of no known format, damaged, cut short or
// more pixels than any camera makes.
MadeMask make_mask(std::string_view data, std::string_view source, std::int64_t offset, std::int64_t grow);

// make_mask for one thread that makes many masks: the decoded photo, the mask
// and the working copies keep their memory from one photo to the next, so
// photos of one size are decoded and masked without new allocations. The mask
// returned stays valid until the next make() or the maker's end.
class MaskMaker {
 public:
  MaskMaker();
  ~MaskMaker();
  MaskMaker(const MaskMaker&) = delete;
  MaskMaker& operator=(const MaskMaker&) = delete;

  const MadeMask& make(std::string_view data, std::string_view source, std::int64_t offset, std::int64_t grow);

 private:
  struct Buffers;
  std::unique_ptr<Buffers> buffers_;
};

// From now on the image library runs each call on the calling thread only, for
// callers that run one thread of mask work per processor themselves.
// Process-wide and for the rest of the process (the library has no per-thread
// setting); the pixels are the same either way. Call it before such threads
// start, not from them.
void masks_on_calling_threads_only();

// The mask as PNG bytes (8-bit greyscale), first resampled by nearest neighbour
// to `size` when that is given and differs. ExportError MASK_UNENCODABLE.
std::string mask_png(const Mask& mask, const std::optional<PixelSize>& size = std::nullopt);

// An encoded mask file read back as 8-bit greyscale; none when it does not
// decode (or the build has no OpenCV).
std::optional<Mask> decode_mask(std::string_view data);

// The photo at most 900 pixels on its longer side with everything outside the
// mask tinted red (a quarter of its own colour, three quarters of red 200,
// green 40, blue 60). The image owns its pixels. PhotoUnreadable
// (PREVIEW_UNREADABLE and why) when the photo is not a whole picture.
QImage mask_preview(std::string_view photo_data, const Mask& mask);

// Photo stem to the file its mask is made from: the backlit photo of the same
// ring and stop when the session has one (the later of two), else the photo's
// own file; photos without either are left out.
std::map<std::string, fs::path> mask_sources(const Session& sess);

}  // namespace pivotta
