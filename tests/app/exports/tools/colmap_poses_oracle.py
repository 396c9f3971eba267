#!/usr/bin/env python3
# The COLMAP export's poses_by_name.txt worked out independently from a session
# folder: the capture log's readings, the rig geometry's defaults and the pose
# formulas of make_pose_cases.py, then COLMAP's world-to-camera translation
# T = -R C. Prints the pose lines (no header), one per photo, sorted by name.
# Usage: colmap_poses_oracle.py SESSION_FOLDER
import csv
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "data", "app",
                                "exports"))
from make_pose_cases import GEO, camera_pose, fmt, quat  # noqa: E402


def number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def main(folder):
    with open(os.path.join(folder, "session.json"), encoding="utf-8") as f:
        meta = json.load(f)
    plan = meta.get("plan", {})
    sess = {"direction": -1.0 if (number(plan.get("direction")) or 1.0) < 0 else 1.0,
            "tilt0": number(meta.get("tilt_start_deg")), "slide0": number(meta.get("slide_start_cm")),
            "tilt_ref": None}
    lines = []
    with open(os.path.join(folder, "capture_log.csv"), encoding="utf-8", newline="") as f:
        for row in csv.DictReader(f):
            if not row.get("photo") or row.get("pass") == "mask":
                continue
            rec = {"turn": number(row.get("turn_deg")), "turn_target_deg": row.get("turn_target_deg"),
                   "tilt": number(row.get("tilt_deg")), "slide": number(row.get("slide_cm"))}
            c, r = camera_pose(rec, sess, GEO)
            q = quat(r)
            t = [-(r[i][0] * c[0] + r[i][1] * c[1] + r[i][2] * c[2]) for i in range(3)]
            lines.append((row["photo"], " ".join(fmt(v) for v in list(q) + t) + " 1 " + row["photo"]))
    for _, line in sorted(lines):
        print(line)


if __name__ == "__main__":
    main(sys.argv[1])
