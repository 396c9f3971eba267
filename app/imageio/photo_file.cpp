#include "app/imageio/photo_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <system_error>

#include "app/core/atomic_file.h"
#include "app/imageio/image_io.h"
#include "platform/file_io.h"

namespace pivotta::imageio {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 5> IMAGE_EXTS = {".jpg", ".jpeg", ".png", ".tif", ".tiff"};
constexpr std::size_t HEAD_BYTES = 16;

// Up to `limit` bytes of the file (all of it without a limit). A file that
// cannot be opened or read is said with the system's reason on its path,
// never taken for one of no bytes, nor for a whole photo.
std::string bytes_of(const fs::path& path, std::optional<std::size_t> limit) {
  std::string bytes;
  const std::error_code ec = limit ? platform::read_file(path, bytes, *limit) : platform::read_file(path, bytes);
  if (ec) throw PhotoReadError(ec, path);
  return bytes;
}

}  // namespace

bool named_as_image(const fs::path& path) {
  const std::u8string wide = path.extension().u8string();
  std::string ext(wide.begin(), wide.end());
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(IMAGE_EXTS.begin(), IMAGE_EXTS.end(), ext) != IMAGE_EXTS.end();
}

PhotoReadError::PhotoReadError(const std::error_code& ec, const fs::path& path)
    : OsError(os_error(ec, path)), code_(ec) {}

std::optional<std::string> photo_file_fault(const fs::path& path, PhotoLook look) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || status.type() != fs::file_type::regular) return "is not a regular file";
  const std::uintmax_t size = fs::file_size(path, ec);
  if (!ec && size == 0) return "is empty";
  if (!named_as_image(path)) return std::nullopt;
  const std::string bytes =
      bytes_of(path, look == PhotoLook::head ? std::optional<std::size_t>(HEAD_BYTES) : std::nullopt);
  if (look == PhotoLook::head) {
    if (!format_of(bytes)) return Decoded{.fault = Fault::not_image}.reason();
    return std::nullopt;
  }
  const Decoded whole = check(bytes);
  if (!whole) return whole.reason();
  return std::nullopt;
}

}  // namespace pivotta::imageio
