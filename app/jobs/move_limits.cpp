/*
 * Chooses the travel and the clearance of a move from the taught limits and from whether the head
 * can place the axis. Without a taught record or a numeric move, the link's own limits are
 * returned as they are.
 */
#include "app/jobs/move_limits.h"

#include <algorithm>

#include "app/core/constants.h"

namespace pivotta {

bool numeric_ok(const ILink& link, const std::string& sdk) {
  return (sdk == "pan" || sdk == "tilt" || sdk == "slide") && link.rig();
}

std::optional<Limits> move_limits(const ILink& link, const std::string& sdk) {
  const std::optional<TaughtLimits> taught = link.taught_for(sdk);
  if (!taught || !numeric_ok(link, sdk)) return link.limits_for(sdk, std::nullopt);
  // The smaller margin wins, so a taught margin already below LIMIT_MARGIN_RIG is kept.
  const std::optional<Limits> lim = link.limits_for(sdk, std::min(taught->margin, LIMIT_MARGIN_RIG));
  const std::optional<Limits> env = link.motion_env(sdk);
  // The envelope widens the travel to take in every key, never narrows it.
  if (lim && env) return Limits{std::min(lim->low, env->low), std::max(lim->high, env->high)};
  return lim;
}

std::optional<double> move_margin(const ILink& link, const std::string& sdk) {
  const std::optional<TaughtLimits> taught = link.taught_for(sdk);
  if (!taught) return std::nullopt;
  return numeric_ok(link, sdk) ? std::min(taught->margin, LIMIT_MARGIN_RIG) : taught->margin;
}

}  // namespace pivotta
