#pragma once
// The PHOTOGRAMMETRY tab's work that would hold up the window, done on one of
// its workers: loading a session folder and making a mask preview. Plain
// functions of their inputs: they touch no widget, read no time, and return
// failures as texts instead of throwing; any thread.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QImage>

#include "app/core/run_folder.h"
#include "app/core/values.h"

namespace pivotta {

class Session;
struct Mask;

// The text shown for a failure while loading a session or making a preview:
// the own text of the expected kinds, the described error for any other.
std::string failure_text(const std::exception_ptr& e);

// A session folder read, or why it was not. With `note` (an export's press),
// also the folder as it was found before the read, kept open, so that the
// export writes into the folder it read: none when it could not be opened.
struct SessionLoad {
  std::shared_ptr<const Session> session;  // null on a failure
  std::string error;
  std::optional<RunFolder> folder;
};
SessionLoad load_session_folder(const std::filesystem::path& folder, bool note = false);

// The longest side of a mask preview.
inline constexpr int MASK_PREVIEW_SIDE = 900;

// The photo of `bytes` (as stored: no turn) decoded as photos are for the
// screen, at the decoder's own scaling, at most MASK_PREVIEW_SIDE on its
// longer side and never enlarged, with everything outside `mask` tinted red (a
// quarter of its own colour, three quarters of red 200, green 40, blue 60).
// PhotoUnreadable (PREVIEW_UNREADABLE) when the bytes do not decode; ValueError
// for a mask without its pixels.
QImage tinted_preview(const Bytes& bytes, const Mask& mask);

// PREVIEW A MASK's work: the mask of `source` made with the tab's settings,
// shown on `photo` (the source itself when that is missing or unreadable).
struct MaskPreviewAsk {
  std::filesystem::path source;
  std::optional<std::filesystem::path> photo;
  std::string mask_source;
  std::int64_t offset = 0;
  std::int64_t grow = 0;
};
struct MaskPreviewMade {
  QImage image;  // null on a failure
  double threshold = 0.0;
  std::string error;
};
MaskPreviewMade make_mask_preview(const MaskPreviewAsk& ask);

// After an export with masks: one of the masks it wrote (the photo a third of
// the way into those with a mask) shown on its photo, its stem, and how many
// masks were written. A null image when there is none or it cannot be shown.
struct WrittenPreview {
  QImage image;
  std::string name;
  std::size_t count = 0;
};
WrittenPreview written_mask_preview(const Session& sess);

}  // namespace pivotta
