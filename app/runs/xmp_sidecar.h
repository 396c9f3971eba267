#pragma once
// The XMP sidecar that every photo-taking run writes beside each photo: one RDF
// description whose attributes, under the prefix zrpt bound to XMP_NS, are the
// shot's own fields (tool, ring, stop, measured angles, pass, time ...). Also the
// escape of text placed in XML attributes, which every file writer of the
// system uses, and the test that tells a sidecar this system wrote from one that
// camera or tethering software put beside the photo.
//
// Sidecars are written whole or not at all (name.tmp, flushed, renamed over), so
// a kill mid-write never leaves a torn one. A sidecar of the photo's name that is
// the system's own is rewritten; any other file of that name is never touched and
// the sidecar goes to <stem>.zrpt.xmp instead.
//
// Pure functions and file writes without state; any thread (each run writes its
// own photos' sidecars). Nothing here reads time.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pivotta {

namespace fs = std::filesystem;

// The system's own namespace, and the one the same fields had under the tool's
// former name (accepted when reading, never written).
inline constexpr std::string_view XMP_NS = "https://kelvane.com/xmp/pivotta/1.0/";
inline constexpr std::string_view XMP_NS_LEGACY = "https://kelvane.com/xmp/gyrelle/1.0/";
// The W3C RDF syntax namespace.
inline constexpr std::string_view RDF_NS = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// The platform's line end, which sidecars and other text files for people end
// their lines with.
#if defined(_WIN32)
inline constexpr std::string_view LINE_END = "\r\n";
#else
inline constexpr std::string_view LINE_END = "\n";
#endif

// "&" as "&amp;" first, then "<", ">" and the double quote as "&lt;", "&gt;" and
// "&quot;"; apostrophes, control characters and non-ASCII text stay as they are.
std::string xml_escape(std::string_view text);

// A field's value: none (the field is left out), text, a whole number (decimal),
// a real (its shortest round-trip form, 12.0, 1e-05) or a truth value (True, False).
using SidecarValue = std::variant<std::monostate, std::string, std::int64_t, double, bool>;

struct SidecarField {
  std::string key;  // letters, digits and "_" only: written as given
  SidecarValue value;

  friend bool operator==(const SidecarField&, const SidecarField&) = default;
};

// The fields in the order they are written.
using SidecarFields = std::vector<SidecarField>;

// The text a value is written as, before escaping ("None" for none).
std::string sidecar_value_text(const SidecarValue& value);

// The whole packet for `fields`, line ends included.
std::string xmp_sidecar_text(const SidecarFields& fields);

// The photo's name with its extension replaced by ".xmp" (a name without one
// gets ".xmp" appended), and the name used beside another program's sidecar:
// the extension replaced by ".zrpt.xmp".
fs::path sidecar_path(const fs::path& photo);
fs::path diverted_sidecar_path(const fs::path& photo);

// The namespace prefixes the XML text declares ("xmlns:<prefix>" followed by
// optional white space and "="), each once, in the order first declared. A
// default namespace ("xmlns=") declares none.
std::vector<std::string> declared_prefixes(std::string_view text);

// Whether a sidecar's text is the system's own: it holds XMP_NS or XMP_NS_LEGACY
// and declares no prefix but x, rdf and zrpt (and xcr, the photogrammetry pose
// prior, when `with_pose_prior`: the exports add that to the capture's own file).
bool is_own_sidecar(std::string_view text, bool with_pose_prior = false);

// Writes the photo's sidecar and returns its path: <stem>.xmp when no file of that
// name exists or the one there is the system's own capture record, else
// <stem>.zrpt.xmp (replaced without a check). The photo need not exist (a photo
// still on the camera's card). OsError when the file cannot be written.
fs::path write_xmp_sidecar(const fs::path& photo, const SidecarFields& fields);

}  // namespace pivotta
