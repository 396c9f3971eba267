// libtiff loaded at the first TIFF: a library that cannot be loaded, or that
// lacks a function the decoder calls, gives no decoder, and a TIFF is then
// refused with a reason that names libtiff, never a call into nothing.

#include "app/imageio/tiff_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "tests/support/app/image_files.h"

namespace pivotta {
namespace {

using ::testing::HasSubstr;

TEST(TiffDecoder, ALibtiffThatCannotBeLoadedOrLacksAFunctionIsNone) {
  std::string error;
  EXPECT_EQ(imageio::detail::load_libtiff("libpivotta-no-such-tiff.so.6", error), std::nullopt);
  EXPECT_THAT(error, HasSubstr("libpivotta-no-such-tiff.so.6"));
#if defined(__linux__)
  // A library of the system, but not libtiff.
  EXPECT_EQ(imageio::detail::load_libtiff("libz.so.1", error), std::nullopt);
  EXPECT_EQ(error, "it has no function TIFFOpenOptionsAlloc");
#endif
  EXPECT_NE(imageio::detail::load_libtiff(imageio::detail::TIFF_LIBRARY, error), std::nullopt) << error;
  EXPECT_EQ(error, "");
}

TEST(TiffDecoder, WithoutLibtiffATiffIsRefusedNamingIt) {
  const std::string tiff = testing::tiff_of(cv::Mat(5, 7, CV_8UC3, cv::Scalar(10, 20, 30)));
  imageio::Picture picture;
  for (const imageio::Channels want : {imageio::Channels::grey, imageio::Channels::bgr}) {
    const imageio::Decoded d = imageio::detail::decode_tiff(nullptr, tiff, want, picture);
    EXPECT_EQ(d, imageio::Decoded{imageio::Fault::no_decoder});
    EXPECT_TRUE(picture.empty());
    EXPECT_EQ(d.reason(), std::string("is a TIFF image, and libtiff (") + imageio::detail::TIFF_LIBRARY +
                              "), which reads those, could not be loaded");
  }
  // The process's own libtiff reads the same bytes.
  ASSERT_NE(imageio::detail::libtiff(), nullptr);
  EXPECT_EQ(imageio::detail::decode_tiff(imageio::detail::libtiff(), tiff, imageio::Channels::bgr, picture),
            (imageio::Decoded{imageio::Fault::none, 7, 5}));
  EXPECT_EQ(picture.data()[0], 10);
}

}  // namespace
}  // namespace pivotta
