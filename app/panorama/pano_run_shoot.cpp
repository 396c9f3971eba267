// One position of the panorama run: its frames through the camera engine (fired
// one by one, or collected from a watch folder), each frame's sidecar and its
// preview to the window, and the stitching projects at the end.
#include <fmt/format.h>

#include "app/card/card_engine.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "app/core/paths.h"
#include "app/core/session_files.h"
#include "app/panorama/pano_run_state.h"
#include "app/panorama/projects.h"
#include "app/panorama/run_records.h"
#include "app/runs/xmp_sidecar.h"
#include "app/panorama/shot_order.h"

namespace pivotta {

std::vector<FrameResult> PanoRun::State::shoot(const Shot& s, const std::vector<double>& offsets,
                                               const std::optional<std::vector<BracketShutter>>& shutters) {
  const std::size_t n = offsets.size();
  std::vector<FrameResult> results;
  if (!engine) {
    sleep(0.3 * static_cast<double>(n));
    for (double o : offsets) results.push_back({std::nullopt, o, std::nullopt});
    return results;
  }
  const capture::Cancelled stop = [this] { return cancelled(); };
  const std::string kind = engine->kind();
  if (kind == "dcc" || kind == "card") {
    for (std::size_t k = 0; k < n; ++k) {
      std::optional<std::string> shutter;
      if (shutters) {
        shutter = (*shutters)[k].shutter;
        dcc_client().set_shutter(*shutter);
      }
      std::string stem = safe_name(plan.session, "pano") + fmt::format("_r{:02d}_p{:03d}", s.row, s.pos);
      if (n > 1) stem += fmt::format("_b{}", k + 1);
      std::string text = fmt::format("Frame {} of {}", k + 1, n);
      if (shutter) text += " (" + signed_g(offsets[k]) + " EV, " + *shutter + ")";
      say(Json{{"phase", "shoot"}, {"text", text}});
      const double exposure = shutter ? shutter_seconds(*shutter).value_or(0.0) : 0.0;
      check_folder();
      const std::filesystem::path photo = engine->shoot(
          {.target = folder() / path_from_utf8(stem), .autofocus = false, .timeout = 90.0 + exposure, .cancelled = stop});
      results.push_back({photo, offsets[k], shutter});
    }
    return results;
  }
  say(Json{{"phase", "wait"},
           {"text", fmt::format("Fire the camera now -- waiting for {} frame{}", n, n > 1 ? "s" : "")}});
  check_folder();
  const std::vector<std::filesystem::path> photos =
      engine->collect({.count = static_cast<int>(n), .timeout = static_cast<double>(plan.wait), .cancelled = stop});
  for (std::size_t i = 0; i < photos.size(); ++i) {
    results.push_back({photos[i], offsets[std::min(i, n - 1)], std::nullopt});
  }
  return results;
}

void PanoRun::State::publish_photo(const std::filesystem::path& photo, const FrameRow& row) {
  check_folder();
  sync_photo(photo);
  write_xmp_sidecar(photo, pano_sidecar_fields(row));
  // A placeholder of a photo still on the camera's card has nothing to show.
  if (is_card(photo)) return;
  const std::vector<std::string> previews = capture::preview_jpegs(photo);
  bridge->pano_photo(path_to_utf8(photo), previews.empty() ? Bytes() : std::make_shared<const std::string>(previews.front()));
}

void PanoRun::State::write_projects(const std::filesystem::path& dir) const {
  try {
    write_pano_projects(dir, plan, frames);
  } catch (...) {
    // The projects can be written again (a card import does); the run's own
    // outcome is what the user needs to see, with why the projects are missing.
    try {
      bridge->pano_progress(Json{{"phase", "warn"}, {"text", describe_error(std::current_exception())}});
    } catch (...) {
      // a hub that fails cannot be told either
    }
  }
}

}  // namespace pivotta
