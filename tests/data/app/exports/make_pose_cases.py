#!/usr/bin/env python3
# Makes pose_cases.json once from the written formulas of the camera pose, the
# quaternion and the number text; the C++ tests compare against it exactly.
# Run from anywhere: python3 make_pose_cases.py
import json
import math
import os


def wrap180(d):
    while d > 180.0:
        d -= 360.0
    while d < -180.0:
        d += 360.0
    return d


def pitch_of(ref, raw):
    lo = wrap180(ref["lowest"] - ref["level"])
    down = 1.0 if lo > 0 else -1.0
    return -down * wrap180(raw - ref["level"])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def norm(v):
    n = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) or 1.0
    return (v[0] / n, v[1] / n, v[2] / n)


def camera_pose(row, sess, geo):
    turn = row.get("turn")
    if turn is None:
        turn = float(row.get("turn_target_deg") or 0)
    plate = sess["direction"] * turn
    ccw = -plate if geo["turn_cw"] else plate
    az = math.radians(-ccw)
    dist, height, pitch = geo["distance"], geo["height"], geo["pitch"]
    tilt = row.get("tilt")
    if tilt is not None and sess.get("tilt_ref"):
        pitch = pitch_of(sess["tilt_ref"], tilt)
    elif tilt is not None and sess.get("tilt0") is not None:
        d = tilt - sess["tilt0"]
        pitch = pitch + d if geo["tilt_up"] else pitch - d
    slide = row.get("slide")
    if slide is not None and sess.get("slide0") is not None:
        d = slide - sess["slide0"]
        use = geo["slide"]
        if use == "up":
            height += d
        elif use == "down":
            height -= d
        elif use == "toward":
            dist -= d
        elif use == "away":
            dist += d
    p = math.radians(max(-89.0, min(89.0, pitch)))
    c = (dist / 100.0 * math.cos(az), dist / 100.0 * math.sin(az), height / 100.0)
    f = (-math.cos(az) * math.cos(p), -math.sin(az) * math.cos(p), math.sin(p))
    r = norm(cross(f, (0.0, 0.0, 1.0)))
    d = cross(f, r)
    return c, (r, d, f)


def quat(m):
    tr = m[0][0] + m[1][1] + m[2][2]
    if tr > 0:
        s = 2 * math.sqrt(tr + 1.0)
        q = (0.25 * s, (m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s)
    elif m[0][0] > m[1][1] and m[0][0] > m[2][2]:
        s = 2 * math.sqrt(1.0 + m[0][0] - m[1][1] - m[2][2])
        q = ((m[2][1] - m[1][2]) / s, 0.25 * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s)
    elif m[1][1] > m[2][2]:
        s = 2 * math.sqrt(1.0 + m[1][1] - m[0][0] - m[2][2])
        q = ((m[0][2] - m[2][0]) / s, (m[0][1] + m[1][0]) / s, 0.25 * s, (m[1][2] + m[2][1]) / s)
    else:
        s = 2 * math.sqrt(1.0 + m[2][2] - m[0][0] - m[1][1])
        q = ((m[1][0] - m[0][1]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25 * s)
    return tuple(-x for x in q) if q[0] < 0 else q


def fmt(v):
    if abs(v) <= 1e-12:
        return "0"
    return f"{v:.9f}".rstrip("0").rstrip(".")


GEO = {"distance": 60.0, "height": 15.0, "pitch": -10.0, "turn_cw": True, "tilt_up": True, "slide": "up"}
REF = {"level": 10.0, "lowest": 60.0, "highest": -30.0}
SESS = {"direction": 1.0, "tilt0": None, "slide0": None, "tilt_ref": None}


def case(name, row, sess=None, geo=None):
    s = dict(SESS, **(sess or {}))
    g = dict(GEO, **(geo or {}))
    c, rot = camera_pose(row, s, g)
    return {
        "name": name, "row": row, "sess": s, "geo": g,
        "centre": list(c), "rotation": [list(x) for x in rot], "quat": list(quat(rot)),
        "fmt": [fmt(x) for x in list(c) + [e for x in rot for e in x]],
    }


cases = [
    case("turn absent, empty target: on +X", {"turn_target_deg": ""}),
    case("target text only", {"turn_target_deg": "45.000"}),
    case("turn 90 clockwise", {"turn": 90.0}),
    case("turn 90 counter-clockwise", {"turn": 90.0}, geo={"turn_cw": False}),
    case("direction -1 mirrors", {"turn": 90.0}, sess={"direction": -1.0}),
    case("turn 0 pitch 0", {"turn": 0.0}, geo={"pitch": 0.0}),
    case("pitch 95 limited", {"turn": 30.0}, geo={"pitch": 95.0}),
    case("pitch -120 limited", {"turn": 30.0}, geo={"pitch": -120.0}),
    case("tilt reference", {"turn": 200.0, "tilt": 25.0}, sess={"tilt_ref": REF, "tilt0": 5.0}),
    case("tilt reference, pitch beyond the limit", {"turn": 10.0, "tilt": -100.0}, sess={"tilt_ref": REF}),
    case("reference but no tilt reading", {"turn": 200.0}, sess={"tilt_ref": REF, "tilt0": 5.0}),
    case("tilt change up", {"turn": 120.0, "tilt": 20.0}, sess={"tilt0": 5.0}),
    case("tilt change, tilt_up cleared", {"turn": 120.0, "tilt": 20.0}, sess={"tilt0": 5.0},
         geo={"tilt_up": False}),
    case("slide up", {"turn": 300.0, "slide": 25.0}, sess={"slide0": 10.0}),
    case("slide down", {"turn": 300.0, "slide": 25.0}, sess={"slide0": 10.0}, geo={"slide": "down"}),
    case("slide toward", {"turn": 300.0, "slide": 20.0}, sess={"slide0": 10.0}, geo={"slide": "toward"}),
    case("slide away", {"turn": 300.0, "slide": 20.0}, sess={"slide0": 10.0}, geo={"slide": "away"}),
    case("slide ignored", {"turn": 300.0, "slide": 20.0}, sess={"slide0": 10.0}, geo={"slide": "none"}),
    case("odd angle", {"turn": 359.998, "tilt": 7.25, "slide": 3.5},
         sess={"tilt0": 2.0, "slide0": 1.0, "direction": -1.0}, geo={"distance": 47.3, "height": 21.7}),
]
for a in range(0, 360, 15):
    cases.append(case(f"ring of 24 at {a}", {"turn": float(a), "tilt": 12.5}, sess={"tilt_ref": REF}))

quats = [
    {"rows": [[1, 0, 0], [0, 1, 0], [0, 0, 1]]},
    {"rows": [[1, 0, 0], [0, -1, 0], [0, 0, -1]]},
    {"rows": [[-1, 0, 0], [0, -1, 0], [0, 0, 1]]},
    {"rows": [[0, 0, 1], [1, 0, 0], [0, 1, 0]]},
    {"rows": [[-1, 0, 0], [0, 1, 0], [0, 0, -1]]},
    {"rows": [[0, 1, 0], [1, 0, 0], [0, 0, -1]]},
    {"rows": [[0.36, 0.48, -0.8], [-0.8, 0.6, 0.0], [0.48, 0.64, 0.6]]},
]
for q in quats:
    q["rows"] = [[float(x) for x in r] for r in q["rows"]]
    q["quat"] = list(quat(q["rows"]))

FMTS = [2.0, 0.5, 0.1 + 0.2, 12.3456789, 1 + 4e-10, 1e-13, 1e-12, 2.5e-10, -2.5e-10, -0.35, 123456.0000000005,
        -1.5, 1e-9, 5e-10, 0.0, -0.0, 1e20]

# The COLMAP export's pose oracle imports the formulas above; only a run of this
# file writes the cases.
if __name__ == "__main__":
    out = {
        "poses": cases,
        "quats": quats,
        "fmt": [[v, fmt(v)] for v in FMTS],
    }
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "pose_cases.json"), "w") as f:
        json.dump(out, f, indent=1)
        f.write("\n")
