// Photo file kinds, extensions, engine hints and the error kinds' names.

#include <gtest/gtest.h>

#include <set>

#include "capture/capture_engines.h"

namespace {

using namespace capture;

// The comparisons are on whole vectors, so moving an extension within a table fails the test just
// as adding or dropping one does.
TEST(PhotoKinds, TablesHoldTheirMembersInOrder) {
  const std::vector<std::string_view> raw(RAW_EXTS.begin(), RAW_EXTS.end());
  EXPECT_EQ(raw, (std::vector<std::string_view>{".nef", ".nrw", ".cr2", ".cr3", ".crw", ".arw", ".srf",
                                                ".sr2", ".raf", ".rw2", ".rwl", ".orf", ".ori", ".pef",
                                                ".dng", ".3fr", ".fff", ".iiq", ".x3f", ".srw", ".erf",
                                                ".kdc", ".dcr", ".mrw", ".mos", ".gpr"}));
  EXPECT_EQ(std::vector<std::string_view>(JPEG_EXTS.begin(), JPEG_EXTS.end()),
            (std::vector<std::string_view>{".jpg", ".jpeg"}));
  EXPECT_EQ(std::vector<std::string_view>(OTHER_EXTS.begin(), OTHER_EXTS.end()),
            (std::vector<std::string_view>{".tif", ".tiff", ".png", ".heic", ".heif", ".hif"}));
  // IMAGE_EXTS has to be the three tables joined in this order: raw, then JPEG, then the others.
  std::vector<std::string_view> all(RAW_EXTS.begin(), RAW_EXTS.end());
  all.insert(all.end(), JPEG_EXTS.begin(), JPEG_EXTS.end());
  all.insert(all.end(), OTHER_EXTS.begin(), OTHER_EXTS.end());
  EXPECT_EQ(std::vector<std::string_view>(IMAGE_EXTS.begin(), IMAGE_EXTS.end()), all);
  // A set drops duplicates, so 26 raw + 2 JPEG + 6 other = 34 holds only while no extension stands
  // in two tables or twice in one.
  EXPECT_EQ(std::set<std::string_view>(all.begin(), all.end()).size(), 34u);
}

// extension_of keeps the case it finds and lower_extension_of folds it. The two exceptions are a
// name whose last dot is its first or its last character; "..x" is neither, since its last dot is
// the second character, so it gives ".x".
TEST(PhotoKinds, ExtensionIsFromTheLastDotWithItsTwoExceptions) {
  struct Case {
    const char* path;
    const char* ext;
    const char* lower;
  };
  const Case cases[] = {
      {"DSC_0001.NEF", ".NEF", ".nef"},
      {"/a/b.c/photo.Jpeg", ".Jpeg", ".jpeg"},
      {"archive.tar.gz", ".gz", ".gz"},
      {".hidden", "", ""},  // its only dot is its first character
      {"photo.", "", ""},   // its last dot is its last character
      {"..x", ".x", ".x"},
      {"noext", "", ""},
      {"/a/b.c/noext", "", ""},  // a dot in a folder name is no extension
      {"DSC_0001.nef.xmp", ".xmp", ".xmp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extension_of(c.path), c.ext) << c.path;
    EXPECT_EQ(lower_extension_of(c.path), c.lower) << c.path;
  }
  // The tables hold lower-case entries, so a camera's upper-case name is lowered before the
  // lookup.
  EXPECT_TRUE(is_one_of(IMAGE_EXTS, lower_extension_of("X.CR3")));
  EXPECT_FALSE(is_one_of(IMAGE_EXTS, lower_extension_of("X.xmp")));
}

TEST(PhotoKinds, BrandHintsKnowTheTwoEnginesOfThisFolder) {
  EXPECT_EQ(brand_hint("dcc"), "Nikon and Canon over USB (and other bodies digiCamControl supports)");
  EXPECT_EQ(
      brand_hint("watch"),
      "Any camera brand -- photos arrive from the maker's tethering software (Sony Imaging Edge, Fujifilm X "
      "Acquire, Lumix Tether, OM Capture, Capture One...)");
  // A name without a hint gives nullopt, not an empty text, and the lookup is case-sensitive:
  // "dcc" is known, "DCC" is not.
  EXPECT_EQ(brand_hint("card"), std::nullopt);
  EXPECT_EQ(brand_hint("DCC"), std::nullopt);
}

TEST(PhotoKinds, ErrorsNameTheirKindsAndDccKindsShareTheirBase) {
  const std::pair<std::exception_ptr, const char*> cases[] = {
      {std::make_exception_ptr(CaptureCancelled("stopped")), "CaptureCancelled"},
      {std::make_exception_ptr(CaptureTimeout("late")), "CaptureTimeout"},
      {std::make_exception_ptr(DccError("refused")), "DccError"},
      {std::make_exception_ptr(DccUnavailable("gone")), "DccUnavailable"},
      {std::make_exception_ptr(DccNoCamera("none")), "DccNoCamera"},
  };
  // Each error is caught through the base class, so kind_name has to report the type that was
  // thrown and not the type of the handler.
  for (const auto& [error, kind] : cases) {
    try {
      std::rethrow_exception(error);
    } catch (const capture::Error& e) {
      EXPECT_EQ(e.kind_name(), kind);
    }
  }
  EXPECT_THROW(throw DccUnavailable("x"), DccError);
  EXPECT_THROW(throw DccNoCamera("x"), DccError);
  const DccError with_cause("x", std::make_exception_ptr(std::runtime_error("cause")));
  EXPECT_TRUE(with_cause.cause());
  // The two waits' errors are not related to each other.
  bool timeout_is_cancel = true;
  // Handlers are tried in order. Were CaptureTimeout derived from CaptureCancelled, the first
  // would take it and the flag would stay true.
  try {
    throw CaptureTimeout("late");
  } catch (const CaptureCancelled&) {
  } catch (const CaptureTimeout&) {
    timeout_is_cancel = false;
  }
  EXPECT_FALSE(timeout_is_cancel);
}

// Each engine offers one of the two calls, and the other throws std::logic_error, which marks a
// mistake in the calling code and not a failed capture.
TEST(PhotoKinds, AnEngineRefusesTheCallItLacks) {
  WatchEngine watch("/nonexistent-watch-folder");
  EXPECT_THROW(watch.shoot({}), std::logic_error);
  DccEngine dcc({.host = "127.0.0.1", .port = 1});
  EXPECT_THROW(dcc.collect({}), std::logic_error);
  EXPECT_EQ(watch.kind(), "watch");
  EXPECT_EQ(dcc.kind(), "dcc");
}

}  // namespace
