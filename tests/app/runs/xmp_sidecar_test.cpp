// The XMP sidecar: the packet byte for byte, the escape and value texts, which
// name a sidecar gets beside the capture's own, another program's and an
// export's file, and the real tools reading what was written.

#include "app/runs/xmp_sidecar.h"

#include <gtest/gtest.h>

#include <string>

#include "app/core/errors.h"
#include "app/core/identity.h"
#include "tests/support/app/run_tool.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/app/session_fixture.h"

namespace pivotta {
namespace {

using testing::run_tool;
using testing::TempDir;

// The line end follows each line, the last one too, so the expected packets end with it. Using
// LINE_END keeps the expected text in step with the writer.
std::string lines(std::initializer_list<std::string_view> ls) {
  std::string out;
  for (const std::string_view l : ls) {
    out += l;
    out += LINE_END;
  }
  return out;
}

// The list has a value of each kind a field can hold. The monostate marks a missing value and the
// empty string a present one, so TiltDeg must vanish from the packet while Note is written with
// empty quotes.
const SidecarFields FIELDS{
    {"Tool", std::string("Pivotta 1.2.0")},
    {"Ring", std::int64_t{1}},
    {"TurnDeg", std::string("12.500")},
    {"TiltDeg", std::monostate{}},
    {"Ratio", 0.125},
    {"Backlit", false},
    {"Note", std::string("")},
};

TEST(XmpSidecar, PacketByteForByte) {
  const std::string want = lines({
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>",
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">",
      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">",
      "  <rdf:Description rdf:about=\"\"",
      "    xmlns:zrpt=\"https://kelvane.com/xmp/pivotta/1.0/\"",
      "    zrpt:Tool=\"Pivotta 1.2.0\"",
      "    zrpt:Ring=\"1\"",
      "    zrpt:TurnDeg=\"12.500\"",
      "    zrpt:Ratio=\"0.125\"",
      "    zrpt:Backlit=\"False\"",
      "    zrpt:Note=\"\"/>",
      " </rdf:RDF>",
      "</x:xmpmeta>",
      "<?xpacket end=\"w\"?>",
  });
  // The whole text is compared, so the order of the attributes, the indents and the place of the
  // closing mark are fixed too. Ratio and Backlit show that a number and a truth value are written
  // as Python would print them.
  EXPECT_EQ(xmp_sidecar_text(FIELDS), want);
  // No byte-order mark in front: U+FEFF stands only inside the begin value.
  EXPECT_EQ(xmp_sidecar_text(FIELDS).substr(0, 2), "<?");
}

// The closing mark normally follows the last attribute on its line. With no attribute to follow,
// it stands alone after the namespace line, without an indent.
TEST(XmpSidecar, NoFieldsOrAllMissingCloseOnALineOfTheirOwn) {
  const std::string want = lines({
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>",
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">",
      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">",
      "  <rdf:Description rdf:about=\"\"",
      "    xmlns:zrpt=\"https://kelvane.com/xmp/pivotta/1.0/\"",
      "/>",
      " </rdf:RDF>",
      "</x:xmpmeta>",
      "<?xpacket end=\"w\"?>",
  });
  EXPECT_EQ(xmp_sidecar_text({}), want);
  // Fields that are all missing must give the same bytes as no fields, so the writer has to decide
  // on the closing mark by what it wrote and not by the length of the list.
  EXPECT_EQ(xmp_sidecar_text({{"A", std::monostate{}}, {"B", std::monostate{}}}), want);
  // A missing last field: the one before it closes the element.
  const std::string text = xmp_sidecar_text({{"A", std::string("x")}, {"B", std::monostate{}}});
  EXPECT_NE(text.find(std::string("    zrpt:A=\"x\"/>") + std::string(LINE_END)), std::string::npos);
}

TEST(XmpSidecar, EscapesAndValueTexts) {
  // The ampersand that an escape brings in must not be escaped again in the same pass: "<tag>"
  // gives &lt; and not &amp;lt;. Apostrophes, line breaks, tabs and UTF-8 letters pass through
  // unchanged.
  const struct {
    std::string in;
    std::string out;
  } escapes[] = {
      {"a & b", "a &amp; b"},
      {"<tag>", "&lt;tag&gt;"},
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"&<>\"", "&amp;&lt;&gt;&quot;"},
      {"&amp;", "&amp;amp;"},
      {"it's\nfine\t", "it's\nfine\t"},
      {"Vase \xC3\xA9\xC3\xA9n", "Vase \xC3\xA9\xC3\xA9n"},
  };
  for (const auto& c : escapes) EXPECT_EQ(xml_escape(c.in), c.out) << c.in;
  // Escaping twice is not the same as escaping once: "&" becomes &amp; and then &amp;amp;. Text
  // must therefore be handed over raw and escaped once.
  EXPECT_EQ(xml_escape(xml_escape("&")), "&amp;amp;");

  // A whole number held as a double keeps its .0, which sets 12.0 apart from an integer 12. The
  // text None comes from asking for a missing value directly; in a packet such a field is left
  // out.
  const struct {
    SidecarValue value;
    std::string text;
  } values[] = {
      {std::monostate{}, "None"}, {std::string("x"), "x"},  {std::int64_t{-3}, "-3"}, {12.0, "12.0"},
      {0.125, "0.125"},           {1e-05, "1e-05"},         {true, "True"},           {false, "False"},
  };
  for (const auto& c : values) EXPECT_EQ(sidecar_value_text(c.value), c.text) << c.text;
}

TEST(XmpSidecar, DeclaredPrefixesAndOwnSidecars) {
  // Prefixes are listed in the order they first appear, and x is named once although it is
  // declared twice. Blanks or a tab before the equals sign are allowed, and the default namespace,
  // having no prefix, is not listed.
  EXPECT_EQ(declared_prefixes("xmlns:x=\"a\" xmlns:rdf = \"b\" xmlns=\"c\" xmlns:x=\"d\" xmlns:my.ns-1\t=\"e\""),
            (std::vector<std::string>{"x", "rdf", "my.ns-1"}));
  // Neither form is a declaration: the first has no name after the colon and the second no equals
  // sign.
  EXPECT_EQ(declared_prefixes("xmlns: =\"a\" xmlns:q\"b\""), std::vector<std::string>{});

  const std::string own = xmp_sidecar_text(FIELDS);
  // The variants are made from a real packet by changing one thing in each, so a different answer
  // can come from that change alone. The inserted declarations go in front of our own, which shows
  // that ours need not stand first.
  std::string legacy = own;
  legacy.replace(legacy.find(XMP_NS), XMP_NS.size(), XMP_NS_LEGACY);
  std::string with_prior = own;
  with_prior.insert(with_prior.find("    xmlns:zrpt"), "    xmlns:xcr=\"http://www.capturingreality.com/ns/xcr/1.1#\"\n");
  std::string foreign_added = own;
  foreign_added.insert(foreign_added.find("    xmlns:zrpt"), "    xmlns:dev=\"http://ns.example.org/develop/1.0/\"\n");
  const struct {
    std::string name;
    std::string text;
    bool capture;  // is_own_sidecar(text)
    bool export_;  // is_own_sidecar(text, true)
  } cases[] = {
      {"own", own, true, true},
      {"legacy namespace", legacy, true, true},
      {"with the pose prior", with_prior, false, true},
      {"another prefix added", foreign_added, false, false},
      {"another program's", testing::foreign_sidecar_text(), false, false},
      {"our namespace under another prefix", "xmlns:p=\"" + std::string(XMP_NS) + "\"", false, false},
      {"empty", "", false, false},
  };
  // The stricter form accepts a packet with no prefix beyond the capture's own. Passing true also
  // accepts the pose prior's prefix, but still not an unknown one. Our namespace alone is not
  // enough: bound to the prefix p, the text is refused by both.
  for (const auto& c : cases) {
    EXPECT_EQ(is_own_sidecar(c.text), c.capture) << c.name;
    EXPECT_EQ(is_own_sidecar(c.text, true), c.export_) << c.name;
  }
}

TEST(XmpSidecar, NamesBesideOwnForeignAndMissingFiles) {
  TempDir tmp;
  const std::filesystem::path photo = tmp / "pot_r01_s001.JPG";
  // The photo's extension is replaced, whatever its case. A name without one gets .xmp added, and
  // .hidden counts as a name and not as an extension, so its dot and letters are kept.
  EXPECT_EQ(sidecar_path(photo), tmp / "pot_r01_s001.xmp");
  EXPECT_EQ(diverted_sidecar_path(photo), tmp / "pot_r01_s001.zrpt.xmp");
  EXPECT_EQ(sidecar_path(tmp / "noext"), tmp / "noext.xmp");
  EXPECT_EQ(sidecar_path(tmp / ".hidden"), tmp / ".hidden.xmp");

  // The first write names the photo's own sidecar; a second rewrites our own.
  EXPECT_EQ(write_xmp_sidecar(photo, {{"Ring", std::int64_t{1}}}), tmp / "pot_r01_s001.xmp");
  // The second write finds a sidecar of our own and replaces it whole, so Ring is 2 and nothing of
  // the first packet is left. The checks after it show that no diverted file and no temporary file
  // remain.
  EXPECT_EQ(write_xmp_sidecar(photo, {{"Ring", std::int64_t{2}}}), tmp / "pot_r01_s001.xmp");
  EXPECT_EQ(tmp.read("pot_r01_s001.xmp"), xmp_sidecar_text({{"Ring", std::int64_t{2}}}));
  EXPECT_FALSE(std::filesystem::exists(tmp / "pot_r01_s001.zrpt.xmp"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "pot_r01_s001.xmp.tmp"));

  // A placeholder of a photo still on the card gets a sidecar of its stem.
  EXPECT_EQ(write_xmp_sidecar(tmp / "pot_r01_s002.card", {}), tmp / "pot_r01_s002.xmp");
  EXPECT_FALSE(std::filesystem::exists(tmp / "pot_r01_s002.card"));

  // Anything but the capture's own record is left alone: theirs, one an export
  // extended with its pose prior, one that is not a file.
  const struct {
    const char* name;
    std::string existing;
  } others[] = {
      {"foreign", testing::foreign_sidecar_text()},
      {"extended", [] {
         std::string t = xmp_sidecar_text({{"Ring", std::int64_t{1}}});
         t.insert(t.find("    xmlns:zrpt"), "    xmlns:xcr=\"http://www.capturingreality.com/ns/xcr/1.1#\"\n");
         return t;
       }()},
  };
  for (const auto& c : others) {
    const std::filesystem::path p = tmp / (std::string(c.name) + ".CR3");
    tmp.write(std::string(c.name) + ".xmp", c.existing);
    // The name is taken by a file that is not the capture's plain record, so the packet goes to
    // the .zrpt.xmp name. The second write goes there again and replaces the first, so repeated
    // shots do not pile up further names.
    EXPECT_EQ(write_xmp_sidecar(p, {{"Shot", std::int64_t{1}}}), tmp / (std::string(c.name) + ".zrpt.xmp"));
    EXPECT_EQ(write_xmp_sidecar(p, {{"Shot", std::int64_t{2}}}), tmp / (std::string(c.name) + ".zrpt.xmp"));
    EXPECT_EQ(tmp.read(std::string(c.name) + ".xmp"), c.existing) << c.name;
    EXPECT_EQ(tmp.read(std::string(c.name) + ".zrpt.xmp"), xmp_sidecar_text({{"Shot", std::int64_t{2}}}));
  }
  // A directory cannot be read as one of our sidecars, so it counts as a taken name and the packet
  // is diverted like the others.
  std::filesystem::create_directory(tmp / "folder.xmp");
  EXPECT_EQ(write_xmp_sidecar(tmp / "folder.jpg", {}), tmp / "folder.zrpt.xmp");
  // A folder that does not exist is the caller's failure.
  EXPECT_THROW(write_xmp_sidecar(tmp / "nowhere" / "a.jpg", {}), OsError);
}

// Independent readers check the packet here, so an error shared by the writer and the expected
// text above would still show. Both xmllint and exiftool must be installed, or the test fails.
TEST(XmpSidecarTools, XmllintAndExiftoolReadEveryField) {
  TempDir tmp;
  const SidecarFields fields{
      {"Tool", std::string(TOOL_NAME) + " " + std::string(VERSION)},
      {"Ring", std::int64_t{2}},
      {"Stop", std::int64_t{13}},
      {"TurnTargetDeg", std::string("180.000")},
      {"TurnDeg", std::string("179.988")},
      {"Mode", std::string("precise")},
      {"Note", std::string("a & b <c> \"d\"")},
      {"CapturedAt", std::string("2024-11-12T14:30:05")},
  };
  const std::filesystem::path side = write_xmp_sidecar(tmp / "pot_r02_s013.jpg", fields);
  const testing::ToolRun lint = run_tool("xmllint", {"--noout", side.string()});
  EXPECT_EQ(lint.exit_code, 0) << lint.err << " (scripts/bootstrap installs xmllint)";
  // Without XMPAutoConv exiftool shows a value that looks like a date in its own
  // date form; the file holds it as written.
  const testing::ToolRun exif = run_tool("exiftool", {"-api", "XMPAutoConv=0", "-G1", "-s", side.string()});
  ASSERT_EQ(exif.exit_code, 0) << exif.err;
  // Each field is looked for in the whole output, so the order in which exiftool lists them does
  // not matter. The Note value shows that the escaped characters come back as they were given.
  for (const SidecarField& f : fields) {
    const std::string value = sidecar_value_text(f.value);
    // exiftool lays out "[XMP-zrpt]      Key    : value" with padding.
    bool found = false;
    std::size_t pos = 0;
    // The search goes on from the end of the line just read. If the output ends without a line
    // break, end is npos: the line then runs to the end of the text, and the next search finds
    // nothing and ends the loop.
    while ((pos = exif.out.find("[XMP-zrpt]", pos)) != std::string::npos) {
      const std::size_t end = exif.out.find('\n', pos);
      const std::string line = exif.out.substr(pos, end - pos);
      pos = end;
      // The first separator is the one between key and value, so a value with colons, such as the
      // capture time, stays whole.
      const std::size_t colon = line.find(" : ");
      if (colon == std::string::npos) continue;
      // The group name with its brackets is 10 characters long, so the key starts after it. Blanks
      // are stripped on both sides, while the value after the three-character separator is
      // compared exactly.
      std::string key = line.substr(10, colon - 10);
      key.erase(0, key.find_first_not_of(' '));
      key.erase(key.find_last_not_of(' ') + 1);
      if (key == f.key && line.substr(colon + 3) == value) found = true;
    }
    EXPECT_TRUE(found) << f.key << " in\n" << exif.out;
  }
}

}  // namespace
}  // namespace pivotta
