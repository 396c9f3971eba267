// Photo files on disk: what the exports and the card import say about one that
// is no whole photo, at the cheap look (kind, size, signature) and the whole one
// (a decode check); a pipe or a device in a photo's place is never opened; a
// photo the disk cannot give back is said with the system's reason.

#include "app/imageio/photo_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <opencv2/core.hpp>

#include "tests/support/app/image_files.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/io_faults.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using imageio::PhotoLook;
using testing::TempDir;

TEST(PhotoFile, SaysWhatIsWrongAtEachLook) {
  TempDir tmp;
  const std::string jpeg = testing::jpeg_of(cv::Mat(30, 40, CV_8UC1, cv::Scalar(90)), 90);
  const struct {
    const char* name;
    std::string bytes;
    std::optional<std::string> head;
    std::optional<std::string> whole;
  } cases[] = {
      {"whole.jpg", jpeg, std::nullopt, std::nullopt},
      {"UPPER.JPEG", jpeg, std::nullopt, std::nullopt},
      {"cut.jpg", jpeg.substr(0, jpeg.size() * 6 / 10), std::nullopt, "ends early (the file is cut short)"},
      {"empty.jpg", "", "is empty", "is empty"},
      {"garbage.png", "garbage, not a photo", "is not a JPEG, PNG or TIFF image", "is not a JPEG, PNG or TIFF image"},
      {"huge.tif", testing::tiff_claiming(32768, 32768), std::nullopt,
       "is 32768 x 32768 pixels, more than any camera makes (at most 160 million)"},
      // A camera's raw format is the camera's: only its kind and size are told.
      {"raw.CR2", "not what any decoder here reads", std::nullopt, std::nullopt},
      {"empty.NEF", "", "is empty", "is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = tmp.write(c.name, c.bytes);
    EXPECT_EQ(imageio::photo_file_fault(file, PhotoLook::head), c.head);
    EXPECT_EQ(imageio::photo_file_fault(file, PhotoLook::whole), c.whole);
  }
  fs::create_directory(tmp / "folder.jpg");
  EXPECT_EQ(imageio::photo_file_fault(tmp / "folder.jpg", PhotoLook::whole), "is not a regular file");
#if !defined(_WIN32)
  ASSERT_EQ(::mkfifo((tmp / "pipe.jpg").c_str(), 0600), 0);
  EXPECT_EQ(imageio::photo_file_fault(tmp / "pipe.jpg", PhotoLook::whole), "is not a regular file");
  fs::create_symlink("/dev/zero", tmp / "zero.jpg");
  EXPECT_EQ(imageio::photo_file_fault(tmp / "zero.jpg", PhotoLook::whole), "is not a regular file");
  fs::create_symlink(tmp / "whole.jpg", tmp / "link.jpg");
  EXPECT_EQ(imageio::photo_file_fault(tmp / "link.jpg", PhotoLook::whole), std::nullopt);
#endif
}

// A photo held to its format whose reads fail raises the system's reason on
// its path, at the look that reaches the bytes that fail: the head look reads
// the first bytes only. A raw is not read at either look. Before, the whole
// look let the stream's own failure out, naming no file, and the head look
// took a photo it could not read for a whole one.
TEST(PhotoFile, AReadThatFailsIsSaidWithTheSystemsReasonOnThePath) {
  if (!testsupport::in_child_with_io_faults()) {
    testsupport::expect_pass_with_io_faults();
    return;
  }
  TempDir tmp;
  const std::string jpeg = testing::jpeg_of(cv::Mat(30, 40, CV_8UC1, cv::Scalar(90)), 90);
  const std::string eio = "[Errno 5] Input/output error";
  const struct {
    const char* name;
    std::string bytes;
    unsigned long long from;  // the offset from which reads fail
    std::optional<std::string> head;  // the error raised; none: no error, and no fault found
    std::optional<std::string> whole;
  } cases[] = {
      {"IMG_0001.JPG", jpeg, 0, eio, eio},
      {"IMG_0002.JPG", jpeg, 100, std::nullopt, eio},
      // The whole read fails after the first pieces it took.
      {"IMG_0003.JPG", jpeg.substr(0, 16) + std::string(300000, 'x'), 250000, std::nullopt, eio},
      {"IMG_0004.CR2", "a raw", 0, std::nullopt, std::nullopt},
  };
  testsupport::IoFaults faults;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = tmp.write(c.name, c.bytes);
    faults.fail_reads(c.name, EIO, c.from);
    for (const PhotoLook look : {PhotoLook::head, PhotoLook::whole}) {
      const std::optional<std::string>& want = look == PhotoLook::head ? c.head : c.whole;
      SCOPED_TRACE(look == PhotoLook::head ? "head" : "whole");
      try {
        EXPECT_EQ(imageio::photo_file_fault(file, look), std::nullopt);
        EXPECT_FALSE(want) << "no error raised";
      } catch (const imageio::PhotoReadError& e) {
        ASSERT_TRUE(want) << e.what();
        EXPECT_EQ(std::string(e.what()), *want + ": '" + file.string() + "'");
        EXPECT_EQ(e.code().value(), EIO);
      }
    }
  }
}

TEST(PhotoFile, NamedAsAnImageByItsLastExtensionInAnyCase) {
  for (const char* name : {"a.jpg", "a.JPG", "a.Jpeg", "a.png", "a.TIF", "a.tiff", "x.raw.jpg"}) {
    EXPECT_TRUE(imageio::named_as_image(name)) << name;
  }
  for (const char* name : {"a.CR2", "a.jpg.part", "a", ".jpg", "a.heic"}) {
    EXPECT_FALSE(imageio::named_as_image(name)) << name;
  }
}

}  // namespace
}  // namespace pivotta
