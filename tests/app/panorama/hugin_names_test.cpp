// A Hugin image name ends at the next quotation mark and the format has no
// escape for one, so a photo whose name holds one (a watch-folder file, a
// photo outside the session) would cut its image line short: the project is
// refused with a message naming the photo, the Papywizard file is still
// written, and the panorama run says why its Hugin project is missing.
#include <gtest/gtest.h>

#include "app/core/abort.h"
#include "app/core/atomic_file.h"
#include "app/panorama/projects.h"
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
