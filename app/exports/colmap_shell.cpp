/*
 * Builds a shell script as a list of lines and writes it to disk. write_colmap_shell tests the
 * paths first, then joins the lines from colmap_shell_lines, then sets the execute bits. Those
 * lines are a common head plus one of two tails, picked by whether a camera is present. The text
 * is fixed except for the quoted paths and the camera options. Head and tails have to agree on
 * shell variables and relative file names, since the tails use the COLMAP and IMAGES variables and
 * the database.db that the head sets up.
 */
#include "app/exports/colmap_shell.h"

#include <system_error>

#include "app/core/atomic_file.h"
#include "app/core/paths.h"

namespace pivotta {

namespace {

constexpr std::string_view UNSAFE_PATH =
    "COLMAP: a folder path has a line break or another control character, so run_colmap.sh was not written -- "
    "move the session to a plain path and export again.";

// Finding COLMAP, then extraction and matching, each tried once more with the
// option names of older COLMAP versions.
std::vector<std::string> shell_head(const ShellValues& v) {
  // Both loops run at most twice: success breaks, the first failure swaps XG or MG to the older
  // name, and a failure with the older name already set calls fail, which exits. Extraction
  // deletes database.db on each pass so a retry does not start on a half-filled one; matching must
  // keep it, as it holds the features. The opening cd makes the relative names resolve beside the
  // script. finish waits for Enter only when stdin and stdout are both terminals, so an unattended
  // run does not hang.
  return {
      "#!/bin/sh",
      "# COLMAP project for this turntable capture.",
      "# COLMAP_DIR: the folder COLMAP was installed or unpacked to (the one with",
      "# the bin folder). Leave it empty when colmap is on the PATH.",
      "COLMAP_DIR=''",
      "case $0 in */*) cd -- \"${0%/*}\" || exit 1 ;; esac",
      "finish() {",
      "  if [ -t 0 ] && [ -t 1 ]; then",
      "    printf 'Press Enter to close. '",
      "    read -r _ || :",
      "  fi",
      "  exit \"$1\"",
      "}",
      "no_colmap() {",
      "  echo '[ERROR] COLMAP was not found. Open run_colmap.sh in a text editor and set'",
      "  echo 'COLMAP_DIR to the folder COLMAP was installed to (the one with the bin folder).'",
      "  finish 1",
      "}",
      "fail() {",
      "  echo '[ERROR] COLMAP stopped - see the messages above.'",
      "  finish 1",
      "}",
      "if [ -n \"$COLMAP_DIR\" ]; then",
      "  COLMAP_DIR=${COLMAP_DIR%/}",
      "  COLMAP=$COLMAP_DIR/bin/colmap",
      "  LD_LIBRARY_PATH=$COLMAP_DIR/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}",
      "  QT_PLUGIN_PATH=$COLMAP_DIR/lib${QT_PLUGIN_PATH:+:$QT_PLUGIN_PATH}",
      "  export LD_LIBRARY_PATH QT_PLUGIN_PATH",
      "  [ -x \"$COLMAP\" ] || no_colmap",
      "else",
      "  COLMAP=$(command -v colmap) || no_colmap",
      "fi",
      "echo \"COLMAP: $COLMAP\"",
      "IMAGES=" + sh_quoted(v.images),
      "# USE_GPU=1: features on an NVIDIA card COLMAP supports (faster);",
      "# 0: on the processor (works everywhere).",
      "USE_GPU=0",
      "XG=--FeatureExtraction.use_gpu",
      "MG=--FeatureMatching.use_gpu",
      "while :; do",
      "  rm -f database.db",
      "  \"$COLMAP\" feature_extractor --database_path database.db --image_path \"$IMAGES\" --image_list_path "
      "image_list.txt --ImageReader.mask_path masks --ImageReader.single_camera 1 " +
          camera_options(v.camera) + " \"$XG\" \"$USE_GPU\" && break",
      "  [ \"$XG\" = --SiftExtraction.use_gpu ] && fail",
      "  echo 'Older COLMAP: trying its option name (SiftExtraction) ...'",
      "  XG=--SiftExtraction.use_gpu",
      "done",
      "while :; do",
      "  \"$COLMAP\" exhaustive_matcher --database_path database.db \"$MG\" \"$USE_GPU\" && break",
      "  [ \"$MG\" = --SiftMatching.use_gpu ] && fail",
      "  echo 'Older COLMAP: trying its option name (SiftMatching) ...'",
      "  MG=--SiftMatching.use_gpu",
      "done",
      "rm -f points_*.ply",
  };
}

// With known poses: COLMAP's own solve, the id fix-up, the triangulation at the
// rig's poses and both point clouds.
std::vector<std::string> shell_known_tail(const ShellValues& v) {
  // COLMAP's own solve may fail here: neither mapper call leads to fail, so FREE stays 'no model'
  // and the script goes on. The id fix-up may not, because point_triangulator reads the poses from
  // sparse_known; its success is judged by ids_ok.txt, not by an exit status. The names
  // database.db, sparse_known and ids_ok.txt are written out and must match the constants in
  // colmap_ids.h.
  return {
      "# 1) COLMAP's own solve (does not depend on the rig numbers)",
      "mkdir -p sparse_free",
      "if ! \"$COLMAP\" mapper --database_path database.db --image_path \"$IMAGES\" --output_path sparse_free "
      "--Mapper.ba_refine_focal_length 0 --Mapper.ba_refine_extra_params 0; then",
      "  echo '(trying the plain mapper options of this COLMAP) ...'",
      "  \"$COLMAP\" mapper --database_path database.db --image_path \"$IMAGES\" --output_path sparse_free",
      "fi",
      "FREE='no model'",
      "[ -f sparse_free/0/images.bin ] && FREE=sparse_free/0",
      "# 2) the rig's camera poses: upright, plate-centred, in metres",
      "# give the known poses COLMAP's own image numbers",
      "PROGRAM=" + sh_quoted(v.program),
      "\"$PROGRAM\" --colmap-ids \"$PWD/.\"",
      "[ -f sparse_known/ids_ok.txt ] || fail",
      "mkdir -p sparse_triangulated",
      "\"$COLMAP\" point_triangulator --database_path database.db --image_path \"$IMAGES\" --input_path "
      "sparse_known --output_path sparse_triangulated || fail",
      "# 3) point clouds (.ply) for other programs",
      "if [ -f sparse_free/0/images.bin ]; then",
      "  \"$COLMAP\" model_converter --input_path sparse_free/0 --output_path points_colmap_solve.ply "
      "--output_type PLY",
      "fi",
      "\"$COLMAP\" model_converter --input_path sparse_triangulated --output_path points_rig_poses.ply "
      "--output_type PLY",
      "echo",
      "echo \"[OK] COLMAP's own solve: $FREE\"",
      "echo \"[OK] With the rig's camera poses: sparse_triangulated\"",
      "[ -f points_colmap_solve.ply ] && echo '[OK] Point cloud: points_colmap_solve.ply'",
      "[ -f points_rig_poses.ply ] && echo '[OK] Point cloud: points_rig_poses.ply'",
      "echo 'Open a model in COLMAP: File - Import model (press No when it asks for a project.ini).'",
      "echo 'README_COLMAP.txt says what each file is for.'",
  };
}

// Without known poses the mapper's model is the sole result, so its failure ends the script
// instead of being passed over as in the known tail.
const std::vector<std::string>& shell_plain_tail() {
  // Depends on no value, so it is built once and shared; callers get a const reference and have to
  // copy the lines.
  static const std::vector<std::string> lines{
      "mkdir -p sparse",
      "\"$COLMAP\" mapper --database_path database.db --image_path \"$IMAGES\" --output_path sparse || fail",
      "if [ -f sparse/0/images.bin ]; then",
      "  \"$COLMAP\" model_converter --input_path sparse/0 --output_path points_colmap_solve.ply --output_type PLY",
      "fi",
      "echo '[OK] Model in sparse/0'",
      "[ -f points_colmap_solve.ply ] && echo '[OK] Point cloud: points_colmap_solve.ply'",
      "echo 'README_COLMAP.txt says what each file is for.'",
  };
  return lines;
}

}  // namespace

// Inside single quotes the shell expands nothing, so the quote itself is the one character that
// needs care. For example, it's becomes 'it'\''s', and an empty text becomes '', which is still
// one (empty) argument.
std::string sh_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Four characters: close the quoted part, add an escaped quote, open a new quoted part.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::vector<std::string> colmap_shell_lines(const ShellValues& v) {
  std::vector<std::string> lines = shell_head(v);
  if (v.camera) {
    // The known tail is a fresh vector that lives until the loop ends, so its strings can be moved
    // out.
    for (std::string& line : shell_known_tail(v)) lines.push_back(std::move(line));
  } else {
    lines.insert(lines.end(), shell_plain_tail().begin(), shell_plain_tail().end());
  }
  // Shared by both tails: finish is defined in the head and exits with its argument, so this has
  // to stay the last line.
  lines.emplace_back("finish 0");
  return lines;
}

std::optional<std::string> shell_refusal(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    for (const char c : path) {
      // Plain char may be signed: the first byte of a UTF-8 é, 0xC3, would then be -61, count as
      // below 0x20 and have the path refused.
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7F) return std::string(UNSAFE_PATH);
    }
  }
  return std::nullopt;
}

std::optional<std::string> write_colmap_shell(const fs::path& folder, const ShellValues& values) {
  std::vector<std::string> paths{values.images};
  // The program's path enters the script only in the known tail, so a control character in it does
  // not stop a script without a camera.
  if (values.camera) paths.push_back(values.program);
  // Comes before the write, so a refusal leaves a script from an earlier export as it was.
  if (std::optional<std::string> refusal = shell_refusal(paths)) return refusal;
  std::string text;
  for (const std::string& line : colmap_shell_lines(values)) text += line + "\n";
  const fs::path file = folder / COLMAP_SHELL_FILE;
  write_file_atomic(file, text);
  // Executable for whoever may read it. A file system without the bits (a
  // memory card's) keeps the file, which then runs as "sh run_colmap.sh".
  std::error_code ec;
  const fs::perms perms = fs::status(file, ec).permissions();
  if (ec) return std::nullopt;
  fs::perms exec = fs::perms::none;
  // Each read bit brings its execute bit: mode 0640 gives 0110 to add and ends as 0750, while
  // others, who cannot read, get nothing.
  if ((perms & fs::perms::owner_read) != fs::perms::none) exec |= fs::perms::owner_exec;
  if ((perms & fs::perms::group_read) != fs::perms::none) exec |= fs::perms::group_exec;
  if ((perms & fs::perms::others_read) != fs::perms::none) exec |= fs::perms::others_exec;
  // Adds to the bits already there instead of replacing them. A failure lands in ec and is
  // dropped, because the script is already written.
  fs::permissions(file, exec, fs::perm_options::add, ec);
  return std::nullopt;
}

}  // namespace pivotta
