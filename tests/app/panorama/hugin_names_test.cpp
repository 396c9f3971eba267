// A Hugin image name ends at the next quotation mark and its line at a line
// break, and the format has no escape for either, so a photo whose name holds
// one (a watch-folder file, a photo outside the session) would cut its image
// line short or split it: the project is refused with a message naming the
// photo, the Papywizard file is still written, and the panorama run says why
// its Hugin project is missing. A folder or photo whose name is not UTF-8 text
// is refused before either file is written.
#include <gtest/gtest.h>

#include "app/core/abort.h"
#include "app/core/atomic_file.h"
#include "app/core/paths.h"
#include "app/panorama/projects.h"
#include "daderuvid/pyfmt.h"
#include "tests/app/panorama/run_fixture.h"

namespace pivotta::testing {
namespace {

Json frame_at(const fs::path& photo) {
  return Json{{"photo", photo.filename().string()},
              {"row", 1},
              {"pos", 1},
              {"bracket", 1},
              {"ev", "+0"},
              {"shutter", ""},
              {"yaw_target", "0.000"},
              {"yaw", "0.000"},
              {"pitch_target", "0.000"},
              {"pitch", "0.000"},
              {"time", "2024-05-31T14:02:09"},
              {"_path", photo.string()}};
}

TEST(HuginNames, AQuotationMarkInAPhotoNameRefusesTheProjectNamingThePhoto) {
  struct Case {
    const char* where;  // "" the session folder, else a folder beside it
    const char* name;
  };
  for (const Case& c : {Case{"", "say \"cheese\".jpg"}, Case{"watch \"in\"", "plain.jpg"}}) {
    TempDir tmp;
    const fs::path folder = tmp / "pano_1";
    fs::create_directories(folder);
    const fs::path place = std::string(c.where).empty() ? folder : tmp / c.where;
    fs::create_directories(place);
    copy_file_atomic(pano_fixture("landscape_90x60.jpg"), place / c.name);
    PanoPlan plan;
    try {
      write_pano_projects(folder, plan.to_json(), {frame_at(place / c.name)});
      ADD_FAILURE() << c.name << ": a project was written";
    } catch (const Abort& e) {
      EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("quotation mark"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::exists(papywizard_path(folder))) << c.name;
    EXPECT_FALSE(fs::exists(hugin_path(folder, false))) << c.name;
  }
}

// A line break went raw into n"..." and split the image line in two.
TEST(HuginNames, ALineBreakInAPhotoNameRefusesTheProjectNamingThePhoto) {
  for (const char* name : {"two\nlines.jpg", "carriage\rreturn.jpg"}) {
    TempDir tmp;
    const fs::path folder = tmp / "pano_1";
    fs::create_directories(folder);
    copy_file_atomic(pano_fixture("landscape_90x60.jpg"), folder / name);
    PanoPlan plan;
    try {
      write_pano_projects(folder, plan.to_json(), {frame_at(folder / name)});
      ADD_FAILURE() << "a project was written";
    } catch (const Abort& e) {
      EXPECT_EQ(std::string(e.what()), "The Hugin project was not written: the photo " +
                                           daderuvid::pyfmt::repr(name) +
                                           " has a line break in its name, which a Hugin project cannot hold. Rename "
                                           "the photo without it to have the project written.");
    }
    EXPECT_TRUE(fs::exists(papywizard_path(folder)));
    EXPECT_FALSE(fs::exists(hugin_path(folder, false)));
  }
}

#if !defined(_WIN32)
// A folder or photo name of bytes that are not UTF-8 once wrote a Papywizard
// file that is no XML and failed the Hugin half with "filesystem error: Cannot
// convert character sequence". Now nothing is written and the message names
// the folder or the photo.
TEST(HuginNames, ANameThatIsNotUtf8IsRefusedBeforeAnythingIsWritten) {
  const struct {
    const char* what;
    std::string folder;  // the session folder's name
    std::string place;   // where the photo lies ("" the session folder)
    std::string photo;
    std::string message;
  } cases[] = {
      {"the session folder", "pano_\xE9t\xE9", "", "plain.jpg",
       "The panorama projects were not written: the name of the session folder {tmp}/pano_\uFFFDt\uFFFD is not UTF-8 "
       "text, which the project files cannot hold. Rename the folder to have them written."},
      {"a photo", "pano_1", "", "caf\xE9.jpg",
       "The panorama projects were not written: the name of the photo caf\uFFFD.jpg is not UTF-8 text, which the "
       "project files cannot hold. Rename the photo to have them written."},
      {"a photo's folder", "pano_1", "watch_\xFF", "plain.jpg",
       "The panorama projects were not written: the path of the photo {tmp}/watch_\uFFFD/plain.jpg is not UTF-8 text, "
       "which the project files cannot hold. Rename its folder to have them written."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const fs::path folder = tmp.path() / fs::path(c.folder);
    const fs::path place = c.place.empty() ? folder : tmp.path() / fs::path(c.place);
    fs::create_directories(folder);
    fs::create_directories(place);
    copy_file_atomic(pano_fixture("landscape_90x60.jpg"), place / fs::path(c.photo));
    Json frame = frame_at(place / fs::path(c.photo));
    frame["photo"] = c.photo;
    frame["_path"] = (place / fs::path(c.photo)).native();
    PanoPlan plan;
    try {
      write_pano_projects(folder, plan.to_json(), {frame});
      ADD_FAILURE() << "projects were written";
    } catch (const Abort& e) {
      std::string want = c.message;
      if (const std::size_t at = want.find("{tmp}"); at != std::string::npos) {
        want.replace(at, 5, path_to_utf8(tmp.path()));
      }
      EXPECT_EQ(std::string(e.what()), want);
    }
    EXPECT_FALSE(fs::exists(papywizard_path(folder)));
    EXPECT_FALSE(fs::exists(hugin_path(folder, false)));
  }
}
#endif

TEST_F(PanoRunTest, ARunWhosePhotoNameHoldsAQuotationMarkSaysWhyItsHuginProjectIsMissing) {
  plan.session = "pano";
  auto camera = std::make_shared<FakeCamera>();
  camera->set_ext("\".jpg");
  engine = camera;
  EXPECT_EQ(shoot(one_row(2), false), "");
  bool said = false;
  for (const Json& warn : progress("warn")) {
    said = said || warn.at("text").get<std::string>().find("Hugin project was not written") != std::string::npos;
  }
  EXPECT_TRUE(said);
  EXPECT_FALSE(fs::exists(hugin_path(folder(), false)));
  EXPECT_TRUE(fs::exists(papywizard_path(folder())));
}

}  // namespace
}  // namespace pivotta::testing
