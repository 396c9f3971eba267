// The RealityCapture sidecar: its text byte for byte, written, updated and
// skipped beside the capture's own, a former release's and other programs'
// sidecars, the own fields carried over, and the real tools reading it back.

#include "app/exports/rc_export.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "app/core/identity.h"
#include "app/runs/xmp_sidecar.h"
#include "tests/app/exports/export_test_support.h"
#include "tests/support/app/run_tool.h"
#include "tests/support/app/session_fixture.h"

namespace pivotta {
namespace {

using exports_test::record;
using testing::TempDir;

std::string lines(std::initializer_list<std::string_view> ls) {
  std::string out;
  for (const std::string_view l : ls) {
    out += l;
    out += LINE_END;
  }
  return out;
}

PhotoRecord shot_row() {
  return record({{"photo", "pot_r01_s002.jpg"},
                 {"ring", "1"},
                 {"stop", "2"},
                 {"shot", "1"},
                 {"turn_target_deg", "90.000"},
                 {"turn_deg", "90.004"},
                 {"turn_error_deg", "0.004"},
                 {"tilt_deg", ""},
                 {"slide_cm", ""},
                 {"mode", "precise"},
                 {"move_s", "2.35"},
                 {"time", "2024-11-12T14:30:05"},
                 {"pass", ""},
                 {"how", "move"}});
}

const Vec3 CENTRE{0.6, -2.5e-10, 0.15};
const Rotation ROT{Vec3{0.0, 1.0, 0.0}, Vec3{0.17364817766693033, 0.0, -0.984807753012208},
                   Vec3{-0.984807753012208, -0.0, -0.17364817766693033}};

std::string own_fields_text(const std::string& file_text) {
  std::string out;
  for (const auto& [key, value] : sidecar_fields(file_text)) out += key + "=" + value.value_or("(none)") + ";";
  return out;
}

TEST(RcSidecar, WrittenByteForByte) {
  TempDir tmp;
  const auto image = tmp / "pot_r01_s002.jpg";
  EXPECT_EQ(write_rc_sidecar(image, shot_row(), CENTRE, ROT, std::nullopt), SidecarResult::written);
  const std::string want = lines({
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">",
      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">",
      "  <rdf:Description rdf:about=\"\"",
      "    xmlns:xcr=\"http://www.capturingreality.com/ns/xcr/1.1#\"",
      "    xmlns:zrpt=\"https://kelvane.com/xmp/pivotta/1.0/\"",
      "    xcr:Version=\"3\"",
      "    xcr:PosePrior=\"initial\"",
      "    xcr:Coordinates=\"absolute\"",
      "    xcr:Rotation=\"0 1 0 0.173648178 0 -0.984807753 -0.984807753 0 -0.173648178\"",
      "    xcr:InTexturing=\"1\"",
      "    xcr:InMeshing=\"1\"",
      "    zrpt:Ring=\"1\"",
      "    zrpt:Stop=\"2\"",
      "    zrpt:Shot=\"1\"",
      "    zrpt:TurnTargetDeg=\"90.000\"",
      "    zrpt:TurnDeg=\"90.004\"",
      "    zrpt:TurnErrorDeg=\"0.004\"",
      "    zrpt:Mode=\"precise\"",
      "    zrpt:Pass=\"photo\"",
      "    zrpt:CapturedAt=\"2024-11-12T14:30:05\"",
      "    zrpt:Tool=\"Pivotta 1.2.0\">",
      "   <xcr:Position>0.6 -0 0.15</xcr:Position>",
      "  </rdf:Description>",
      " </rdf:RDF>",
      "</x:xmpmeta>",
  });
  EXPECT_EQ(tmp.read("pot_r01_s002.xmp"), want);
  EXPECT_FALSE(std::filesystem::exists(tmp / "pot_r01_s002.xmp.tmp"));

  // A known lens adds the calibration prior between Rotation and InTexturing.
  write_rc_sidecar(image, shot_row(), CENTRE, ROT, 80.0);
  const std::string with_lens = tmp.read("pot_r01_s002.xmp");
  const std::string calibration = lines({
      "    xcr:FocalLength35mm=\"80\"",
      "    xcr:Skew=\"0\"",
      "    xcr:AspectRatio=\"1\"",
      "    xcr:PrincipalPointU=\"0\"",
      "    xcr:PrincipalPointV=\"0\"",
      "    xcr:CalibrationPrior=\"initial\"",
      "    xcr:CalibrationGroup=\"-1\"",
      "    xcr:DistortionModel=\"brown3\"",
      "    xcr:DistortionCoeficients=\"0 0 0 0 0 0\"",
      "    xcr:DistortionGroup=\"-1\"",
      "    xcr:InTexturing=\"1\"",
  });
  EXPECT_NE(with_lens.find(calibration), std::string::npos) << with_lens;
}

TEST(RcSidecar, OwnSidecarsAreUpdatedOthersLeftAlone) {
  TempDir tmp;
  SidecarFields capture{
      {"Tool", std::string("Pivotta 1.1.0")},  {"Ring", std::int64_t{1}},
      {"Stop", std::int64_t{2}},                {"TurnDeg", std::string("90.010")},
      {"Mode", std::string("fast")},            {"Note", std::string("a & <b> \"c\"")},
      {"PitchDeg", std::string("-12.000")},     {"Empty", std::string("")},
  };
  std::string legacy = xmp_sidecar_text(capture);
  legacy.replace(legacy.find(XMP_NS), XMP_NS.size(), XMP_NS_LEGACY);
  std::string added = xmp_sidecar_text(capture);
  added.insert(added.find("    xmlns:zrpt"), "    xmlns:dev=\"http://ns.example.org/develop/1.0/\"\n");
  const struct {
    const char* name;
    std::optional<std::string> existing;  // none: a folder in the sidecar's place
    SidecarResult want;
  } cases[] = {
      {"own", xmp_sidecar_text(capture), SidecarResult::updated},
      {"legacy", legacy, SidecarResult::updated},
      {"foreign", testing::foreign_sidecar_text(), SidecarResult::skipped},
      {"own_with_another_namespace", added, SidecarResult::skipped},
      {"not_a_file", std::nullopt, SidecarResult::skipped},
  };
  for (const auto& c : cases) {
    const auto image = tmp / (std::string(c.name) + ".jpg");
    const auto side = tmp / (std::string(c.name) + ".xmp");
    if (c.existing) {
      tmp.write(std::string(c.name) + ".xmp", *c.existing);
    } else {
      std::filesystem::create_directory(side);
    }
    EXPECT_EQ(write_rc_sidecar(image, shot_row(), CENTRE, ROT, 27.0), c.want) << c.name;
    if (c.want == SidecarResult::skipped) {
      if (c.existing) {
        EXPECT_EQ(tmp.read(side), *c.existing) << c.name;
      }
      continue;
    }
    const std::string first = tmp.read(side);
    // The old file's values win, new keys follow in their first order, Tool
    // keeps its place and is refreshed, and the new file declares our namespace.
    EXPECT_EQ(own_fields_text(first),
              "Ring=1;Stop=2;Shot=1;TurnTargetDeg=90.000;TurnDeg=90.010;TurnErrorDeg=0.004;Mode=fast;Pass=photo;"
              "CapturedAt=2024-11-12T14:30:05;Tool=Pivotta 1.2.0;Note=a & <b> \"c\";PitchDeg=-12.000;Empty=;")
        << c.name;
    EXPECT_NE(first.find("xmlns:zrpt=\"https://kelvane.com/xmp/pivotta/1.0/\""), std::string::npos);
    EXPECT_EQ(first.find(XMP_NS_LEGACY), std::string::npos);
    EXPECT_NE(first.find("zrpt:Note=\"a &amp; &lt;b&gt; &quot;c&quot;\""), std::string::npos);
    // A second export finds its own file and leaves the fields as they are.
    EXPECT_EQ(write_rc_sidecar(image, shot_row(), CENTRE, ROT, 27.0), SidecarResult::updated) << c.name;
    EXPECT_EQ(tmp.read(side), first) << c.name;
  }
}

#if !defined(_WIN32)
// Only a regular file in the sidecar's place is read: a pipe there is left
// alone unread. Before, the export waited on it for good.
TEST(RcSidecar, APipeInTheSidecarsPlaceIsLeftAloneUnread) {
  TempDir tmp;
  const auto side = tmp / "pot_r01_s002.xmp";
  ASSERT_EQ(mkfifo(side.c_str(), 0600), 0);
  EXPECT_EQ(write_rc_sidecar(tmp / "pot_r01_s002.jpg", shot_row(), CENTRE, ROT, std::nullopt), SidecarResult::skipped);
  EXPECT_TRUE(std::filesystem::is_fifo(side));
}
#endif

TEST(RcSidecar, FieldsFromTheRowAndTheOldText) {
  PhotoRecord row = shot_row();
  const OwnFields fields = row_fields(row);
  ASSERT_EQ(fields.size(), 11u);
  EXPECT_EQ(fields[9], (std::pair<std::string, std::optional<std::string>>{"Pass", "photo"}));
  EXPECT_EQ(fields[7].second, "");  // slide_cm: empty, dropped by the writer
  const PhotoRecord short_row = record({{"photo", "a.jpg"}, {"ring", "2"}});
  EXPECT_EQ(row_fields(short_row)[2].second, std::nullopt);
  EXPECT_EQ(row_fields(short_row)[9].second, "photo");

  EXPECT_EQ(own_fields_text("zrpt:A=\"1\" zrpt:B=\"\" zrpt:A=\"3\" zrpt:=\"x\" zrpt:C=unquoted zrpt:D_2=\"&amp;lt;\""),
            "A=3;B=;D_2=&lt;;");
  EXPECT_EQ(own_fields_text("xmlns:zrpt=\"u\" zrpt:zrpt:E=\"5\" zrpt:F=\"multi\nline\""), "E=5;F=multi\nline;");
  EXPECT_EQ(xml_unescape("&amp;lt; &quot;&lt;&gt;&amp;"), "&lt; \"<>&");
  EXPECT_EQ(xml_unescape(xml_escape("a&b<c>\"&amp;")), "a&b<c>\"&amp;");
  EXPECT_EQ(result_text(SidecarResult::updated), "updated");
}

TEST(RcSidecarTools, XmllintAndExiftoolReadEveryFieldUnchanged) {
  TempDir tmp;
  const auto image = tmp / "pot_r01_s002.jpg";
  // An update of the capture's own sidecar, with every kind of field.
  write_xmp_sidecar(image, {{"Tool", std::string("Pivotta 1.1.0")}, {"Note", std::string("x & y")}});
  write_rc_sidecar(image, shot_row(), CENTRE, ROT, 80.0);
  const auto side = tmp / "pot_r01_s002.xmp";
  const testing::ToolRun lint = testing::run_tool("xmllint", {"--noout", side.string()});
  EXPECT_EQ(lint.exit_code, 0) << lint.err;
  const testing::ToolRun exif =
      testing::run_tool("exiftool", {"-j", "-G1", "-api", "XMPAutoConv=0", "-XMP:all", side.string()});
  ASSERT_EQ(exif.exit_code, 0) << exif.err;
  // exiftool writes a value that reads as a number as a bare token, exactly as
  // the file holds it ("90.000"), and any other value as a JSON string.
  const auto read_back = [&](const std::string& group) -> std::optional<std::string> {
    const std::string mark = "\"" + group + "\": ";
    const std::size_t at = exif.out.find(mark);
    if (at == std::string::npos) return std::nullopt;
    std::string token = exif.out.substr(at + mark.size(), exif.out.find('\n', at) - at - mark.size());
    if (!token.empty() && token.back() == ',') token.pop_back();
    return token.front() == '"' ? Json::parse(token).get<std::string>() : token;
  };
  const std::string text = tmp.read(side);
  // Every attribute of the file, as the file holds it.
  std::size_t n = 0;
  for (const std::string prefix : {"xcr", "zrpt"}) {
    std::size_t pos = 0;
    const std::string mark = "    " + prefix + ":";
    while ((pos = text.find(mark, pos)) != std::string::npos) {
      const std::size_t eq = text.find("=\"", pos);
      const std::size_t close = text.find('"', eq + 2);
      const std::string key = text.substr(pos + mark.size(), eq - pos - mark.size());
      const std::string value = xml_unescape(text.substr(eq + 2, close - eq - 2));
      pos = close;
      const std::string group = "XMP-" + prefix + ":" + key;
      EXPECT_EQ(read_back(group), value) << group << "\n" << exif.out;
      ++n;
    }
  }
  // Sixteen xcr attributes with the lens, the row's nine non-empty fields, the
  // carried Note and Tool.
  EXPECT_EQ(n, 16u + 11u);
  EXPECT_EQ(read_back("XMP-xcr:Position"), "0.6 -0 0.15");
}

}  // namespace
}  // namespace pivotta
