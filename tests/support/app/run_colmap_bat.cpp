/*
 * Replays a written run_colmap.bat by taking command lines from fixed positions in it, while the
 * branches and fallbacks between them are written out here in C++. Each COLMAP line goes through
 * bat_words, which puts the variables in and splits it, then through run_tool, and is added to the
 * steps even when it fails. A line at the head of the tail decides between the plain mapper and
 * the known-pose steps. A failure that ends the batch file sets failed and stopped_at, whereas
 * lines that do not have the expected form throw.
 */
#include "tests/support/app/run_colmap_bat.h"

#include <stdexcept>
#include <system_error>

#include "app/core/paths.h"
#include "capture/text_rules.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta::testing {

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& file) {
  TempDir none;
  return none.read(file);
}

// The value of `set "NAME=value"`, its doubled per cent signs read back.
std::string set_value(const std::string& line, const std::string& name) {
  const std::string head = "set \"" + name + "=";
  if (line.rfind(head, 0) != 0 || line.back() != '"') throw std::runtime_error("not a set of " + name + ": " + line);
  std::string v = line.substr(head.size(), line.size() - head.size() - 1);
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Takes the first sign of a pair and skips the second, so a%%b becomes a%b; a single sign is
    // kept.
    out += v[i];
    if (v[i] == '%' && i + 1 < v.size() && v[i + 1] == '%') ++i;
  }
  return out;
}

}  // namespace

const BatStep* BatRun::find(const std::string& what, std::size_t nth) const {
  for (const BatStep& s : steps) {
    // nth goes down only on a match, so find("mapper", 1) gives the second mapper step, or null if
    // there was just one.
    if (s.what == what && nth-- == 0) return &s;
  }
  return nullptr;
}

std::vector<std::string> bat_words(const std::string& line,
                                   const std::vector<std::pair<std::string, std::string>>& vars) {
  std::string text = line;
  for (const auto& [name, value] : vars) {
    const std::string key = "%" + name + "%";
    // The search goes on behind the inserted value, so a value that contains its own %NAME% cannot
    // keep the loop going.
    for (std::size_t pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + value.size())) {
      text.replace(pos, key.size(), value);
    }
  }
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool any = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
      // A quote alone makes a word, so "" gives an empty argument while repeated spaces give none.
      any = true;
      continue;
    }
    if (c == ' ' && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
      continue;
    }
    word += c;
    any = true;
  }
  if (any) words.push_back(word);
  for (std::string& w : words) {
    if (!w.empty() && w[0] != '/' && w.find(":\\") == std::string::npos) {
      for (char& c : w) c = c == '\\' ? '/' : c;
    }
  }
  return words;
}

BatRun run_colmap_bat(const fs::path& folder, const std::string& colmap, const std::string& self,
                      const std::string& until, double seconds) {
  const std::vector<std::string> lines = capture::text::split_crlf_lines(read_all(folder / "run_colmap.bat"));
  if (lines.size() < 51 + 7 + 9) throw std::runtime_error("run_colmap.bat is too short");
  const bool known = lines[51].rfind("rem 1) ", 0) == 0;
  std::vector<std::pair<std::string, std::string>> vars{
      {"IMAGES", set_value(lines[28], "IMAGES")},
      {"USE_GPU", set_value(lines[31], "USE_GPU")},
      {"XG", set_value(lines[32], "XG")},
      {"MG", set_value(lines[33], "MG")},
  };
  // Gives a reference, so a retry can change the option name that later calls of bat_words put in.
  auto var = [&](const std::string& name) -> std::string& {
    for (auto& [n, v] : vars) {
      if (n == name) return v;
    }
    throw std::runtime_error("no variable " + name);
  };
  const ToolPlace place{.workdir = folder};
  BatRun out;
  bool stop = false;
  // Runs one %COLMAP% line; true when COLMAP ended without an error.
  auto colmap_line = [&](const std::string& what, const std::string& line) {
    const std::string prefix = "%COLMAP% ";
    // Looked for anywhere in the line, so a leading "if exist" part is dropped; the callers test
    // such conditions themselves.
    const std::size_t at = line.find(prefix);
    if (at == std::string::npos) throw std::runtime_error("not a COLMAP line: " + line);
    std::vector<std::string> args = bat_words(line.substr(at + prefix.size()), vars);
    BatStep step{what, args, run_tool(colmap, args, seconds, place)};
    const bool ok = step.run.exit_code == 0;
    out.steps.push_back(std::move(step));
    // Set on failure too, so the callers look at stop only after their fallback has had its turn.
    if (what == until) stop = true;
    return ok;
  };
  auto fail = [&](const std::string& at) {
    out.failed = true;
    out.stopped_at = at;
    return out;
  };
  auto mkdir = [&](const std::string& name) { fs::create_directories(folder / name); };

  // Extraction and matching, each tried once more with the older option name.
  for (;;) {
    std::error_code ec;
    // Each try starts without the database of an earlier one; a missing file is no error.
    fs::remove(folder / "database.db", ec);
    if (colmap_line("extract", lines[36])) break;
    // Already on the older name means that the second try failed, or that the file was written
    // with it, so there are two tries at most.
    if (var("XG") == "--SiftExtraction.use_gpu") return fail("extract");
    var("XG") = "--SiftExtraction.use_gpu";
  }
  if (stop) return out;
  for (;;) {
    if (colmap_line("match", lines[43])) break;
    if (var("MG") == "--SiftMatching.use_gpu") return fail("match");
    var("MG") = "--SiftMatching.use_gpu";
  }
  if (stop) return out;
  // Point files from an earlier run go before the model steps, and stay gone if those fail.
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = path_to_utf8(e.path().filename());
    if (name.rfind("points_", 0) == 0 && name.ends_with(".ply")) fs::remove(e.path());
  }
  const std::size_t t = 51;
  if (!known) {
    mkdir("sparse");
    if (!colmap_line("mapper", lines[t + 1])) return fail("mapper");
    if (stop) return out;
    const std::string convert = lines[t + 3];
    if (convert.rfind("if exist sparse\\0\\images.bin ", 0) != 0) throw std::runtime_error("not the conversion: " + convert);
    // A failed conversion shows only in its step's exit code; failed stays false.
    if (fs::exists(folder / "sparse" / "0" / "images.bin")) colmap_line("convert", convert);
    return out;
  }
  mkdir("sparse_free");
  // A failed mapper is tried with the plain options, and then passed over.
  if (!colmap_line("mapper", lines[t + 2])) colmap_line("mapper", lines[t + 5]);
  if (stop) return out;
  // This program, waited for, on the batch file's own folder followed by a dot.
  const std::string self_line = lines[t + 11];
  const std::string tail = " --colmap-ids \"%~dp0.\"";
  if (self_line.rfind("start \"\" /wait \"", 0) != 0 || !self_line.ends_with(tail)) throw std::runtime_error("not the fix-up: " + self_line);
  const std::vector<std::string> fix_args{"--colmap-ids", path_to_utf8(folder) + "/."};
  out.steps.push_back({"fixup", fix_args, run_tool(self, fix_args, seconds, place)});
  // Returns before the marker is tested, so failed is false here even without a marker.
  if (until == "fixup") return out;
  // Only the marker counts, whatever the exit code.
  if (!fs::exists(folder / "sparse_known" / "ids_ok.txt")) return fail("fixup");
  mkdir("sparse_triangulated");
  if (!colmap_line("triangulate", lines[t + 14])) return fail("triangulate");
  if (stop) return out;
  if (fs::exists(folder / "sparse_free" / "0" / "images.bin")) colmap_line("convert", lines[t + 18]);
  colmap_line("convert", lines[t + 20]);
  return out;
}

}  // namespace pivotta::testing
