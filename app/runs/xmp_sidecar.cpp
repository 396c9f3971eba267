/*
 * Writes the fields of a shot as an XMP packet beside its photo without replacing a file that is
 * not the program's own. write_xmp_sidecar builds the text, picks the path, checks what already
 * lies there and then writes atomically. The check in is_own_sidecar goes by the namespace and the
 * prefixes that xmp_sidecar_text puts out, so a prefix added to the packet must also be added
 * there, or the next write would take its own file for a foreign one.
 */
#include "app/runs/xmp_sidecar.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "app/core/atomic_file.h"
#include "capture/capture_engines.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

// The fixed packet identifier of the XMP standard, and U+FEFF as its begin value.
constexpr std::string_view PACKET_BEGIN = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
constexpr std::string_view PACKET_END = "<?xpacket end=\"w\"?>";

// A character of a declared prefix: word characters (any non-ASCII byte counts
// as part of one), dots and hyphens.
bool prefix_char(unsigned char c) {
  // The argument has to be unsigned: in a signed char the bytes of non-ASCII text are negative and
  // would fail the last test.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-' || c >= 0x80;
}

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Cuts as many characters as the extension has, so it counts on extension_of including the dot:
// IMG_01.JPG loses four and becomes IMG_01.xmp.
fs::path with_extension(const fs::path& photo, std::string_view extension) {
  const std::string name = photo.filename().string();
  std::string stem = name.substr(0, name.size() - capture::extension_of(photo).size());
  stem += extension;
  return photo.parent_path() / stem;
}

}  // namespace

// Each input character is looked at once, so the ampersand of an inserted entity is not escaped
// again: "a<b&c" becomes "a&lt;b&amp;c".
std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The overload is chosen by the type held, so a truth value is written as True and not as a
// number.
std::string sidecar_value_text(const SidecarValue& value) {
  struct Text {
    std::string operator()(std::monostate) const { return daderuvid::pyfmt::NONE; }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(std::int64_t v) const { return daderuvid::pyfmt::repr(v); }
    std::string operator()(double v) const { return daderuvid::pyfmt::repr(v); }
    std::string operator()(bool v) const { return daderuvid::pyfmt::boolean(v); }
  };
  return std::visit(Text{}, value);
}

std::string xmp_sidecar_text(const SidecarFields& fields) {
  std::string text;
  const auto line = [&](std::string_view s) {
    text += s;
    text += LINE_END;
  };
  line(PACKET_BEGIN);
  line("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">");
  line(std::string(" <rdf:RDF xmlns:rdf=\"") + std::string(RDF_NS) + "\">");
  line("  <rdf:Description rdf:about=\"\"");
  line(std::string("    xmlns:zrpt=\"") + std::string(XMP_NS) + "\"");
  // Collected before writing because the closing "/>" belongs on the last attribute, and which one
  // is last is known only after the empty fields are skipped.
  std::vector<std::string> attributes;
  for (const SidecarField& f : fields) {
    if (std::holds_alternative<std::monostate>(f.value)) continue;
    attributes.push_back("    zrpt:" + f.key + "=\"" + xml_escape(sidecar_value_text(f.value)) + "\"");
  }
  if (attributes.empty()) {
    line("/>");
  } else {
    attributes.back() += "/>";
    for (const std::string& a : attributes) line(a);
  }
  line(" </rdf:RDF>");
  line("</x:xmpmeta>");
  line(PACKET_END);
  return text;
}

fs::path sidecar_path(const fs::path& photo) { return with_extension(photo, ".xmp"); }

fs::path diverted_sidecar_path(const fs::path& photo) { return with_extension(photo, ".zrpt.xmp"); }

// Scans the raw text without parsing the XML, so a declaration quoted in a comment or a value
// counts too. An extra prefix can only make is_own_sidecar refuse a file, not accept one.
std::vector<std::string> declared_prefixes(std::string_view text) {
  static constexpr std::string_view XMLNS = "xmlns:";
  std::vector<std::string> out;
  std::size_t pos = 0;
  while ((pos = text.find(XMLNS, pos)) != std::string_view::npos) {
    std::size_t i = pos + XMLNS.size();
    const std::size_t start = i;
    while (i < text.size() && prefix_char(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t end = i;
    while (i < text.size() && xml_space(text[i])) ++i;
    // An empty name, or one with no "=" after it, is not a declaration and is passed over.
    if (end > start && i < text.size() && text[i] == '=') {
      std::string prefix(text.substr(start, end - start));
      if (std::find(out.begin(), out.end(), prefix) == out.end()) out.push_back(std::move(prefix));
    }
    pos += XMLNS.size();
  }
  return out;
}

// The namespace alone is not enough: a file that another program extended still contains it, but
// the prefix that program declared gives it away.
bool is_own_sidecar(std::string_view text, bool with_pose_prior) {
  if (text.find(XMP_NS) == std::string_view::npos && text.find(XMP_NS_LEGACY) == std::string_view::npos) {
    return false;
  }
  for (const std::string& prefix : declared_prefixes(text)) {
    const bool known = prefix == "x" || prefix == "rdf" || prefix == "zrpt" || (with_pose_prior && prefix == "xcr");
    if (!known) return false;
  }
  return true;
}

fs::path write_xmp_sidecar(const fs::path& photo, const SidecarFields& fields) {
  const std::string text = xmp_sidecar_text(fields);
  fs::path target = sidecar_path(photo);
  std::error_code ec;
  // The link itself is examined, so a dangling symbolic link counts as existing; it then fails the
  // regular file test and the sidecar is diverted.
  if (fs::exists(fs::symlink_status(target, ec))) {
    // Ours when it reads as the capture's own record; anything else (another
    // program's sidecar, a file an export extended, one that cannot be read)
    // is left alone.
    bool own = false;
    try {
      // The pose prior is not allowed for here, so a sidecar that an export extended with xcr is
      // kept and not overwritten.
      own = fs::is_regular_file(target, ec) && is_own_sidecar(read_file_bytes(target));
    } catch (const OsError&) {
      own = false;
    }
    if (!own) target = diverted_sidecar_path(photo);
  }
  write_file_atomic(target, text);
  return target;
}

}  // namespace pivotta
