#!/usr/bin/env python3
"""Writes the case files of the card tests.

match_cases.json: shot and photo times with the pairs, missing shots, offset and
tolerance of the clock-offset matching, worked out by the reference model below
(the matching written step by step, candidates tried in ascending order), on
card-like runs (spaced shots, a clock offset, photos missing, extra photos, whole
or fractional seconds) and on small random lists.

session_golden.json: the "session.json" the card import leaves after placing
two of the three photos of session_before.json and recording the import, as
json.dumps(indent=2, ensure_ascii=True) writes it. Run it from anywhere; it rewrites only these files.
"""
import bisect
import json
import pathlib
import random

HERE = pathlib.Path(__file__).resolve().parent


def card_match(st, gt):
    if not st or not gt:
        return {"pairs": [], "missing": list(range(len(st))), "offset": None, "tol": 0.0}
    gaps = [st[i] - st[i - 1] for i in range(1, len(st)) if st[i] - st[i - 1] > 0]
    min_gap = min(gaps) if gaps else 10.0
    quant = 1.0 if all(abs(g - round(g)) < 1e-6 for g in gt) else 0.0
    tol = max(0.4 + quant, min(2.0, 0.45 * min_gap))

    def assign(off):
        pairs, err, nxt = [], 0.0, 0
        for si, s in enumerate(st):
            want = s + off
            lo = bisect.bisect_left(gt, want - tol, nxt)
            best, best_dd = None, None
            for j in range(lo, len(gt)):
                d = gt[j] - want
                if d > tol:
                    break
                dd = abs(d + quant / 2)
                if best is None or dd < best_dd:
                    best, best_dd = j, dd
            if best is not None:
                nxt = best + 1
                pairs.append([si, best])
                err += best_dd
        return pairs, err

    sample = st[:5] + st[-5:]
    cands = sorted({round(g - s, 1) for s in sample for g in gt})
    best = None
    for off in cands:
        pairs, err = assign(off)
        key = (len(pairs), -err)
        if best is None or key > best[0]:
            best = (key, off, pairs)
    _, off, pairs = best
    res = sorted(gt[g] - st[s] for s, g in pairs)
    off2 = res[len(res) // 2] + quant / 2
    pairs2, _ = assign(off2)
    if len(pairs2) >= len(pairs):
        off, pairs = off2, pairs2
    held = {s for s, _ in pairs}
    return {"pairs": pairs, "missing": [i for i in range(len(st)) if i not in held], "offset": off, "tol": tol}


def card_run(rng):
    n = rng.randint(1, 40)
    t = 1715947000.0 + rng.uniform(0, 1000)
    shots = []
    for _ in range(n):
        shots.append(round(t, 3))
        t += rng.choice([0.8, 1.5, 2.0, 3.0, 5.0, 8.0]) + rng.uniform(0, 0.4)
    offset = rng.uniform(-4000, 4000)
    whole = rng.random() < 0.4
    photos = []
    for s in shots:
        if rng.random() < 0.1:
            continue
        p = s + offset + rng.uniform(0.05, 0.35)
        photos.append(float(int(p)) if whole else round(p, 2))
    for _ in range(rng.randint(0, 3)):
        p = shots[0] + offset + rng.uniform(-30, (shots[-1] - shots[0]) + 30)
        photos.append(float(int(p)) if whole else round(p, 2))
    return shots, sorted(photos)


def small(rng):
    shots = [round(rng.uniform(0, 12), 1) for _ in range(rng.randint(0, 6))]
    if rng.random() < 0.7:
        shots.sort()
    photos = sorted(round(rng.uniform(100, 115), rng.choice([0, 1, 2])) for _ in range(rng.randint(0, 7)))
    return shots, photos


def main():
    rng = random.Random(23105)
    cases = []
    for i in range(160):
        shots, photos = card_run(rng) if i % 2 == 0 else small(rng)
        cases.append({"shots": shots, "photos": photos, **card_match(shots, photos)})
    # One case a line: the file stays small enough to read and to diff.
    lines = ",\n".join(json.dumps(c, separators=(",", ":")) for c in cases)
    (HERE / "match_cases.json").write_text("[\n" + lines + "\n]\n", encoding="ascii")

    # The import replaces the placeholders in the file's text, then records
    # itself in place of the earlier record ("from" is the test's card folder).
    text = (HERE / "session_before.json").read_text(encoding="utf-8")
    for stem in ("pot_r01_s001", "pot_r01_s002"):
        text = text.replace(stem + ".card", stem + ".JPG")
    before = json.loads(text)
    before["card_import"] = {
        "when": "2023-11-14T23:13:20",
        "from": "@CARD@",
        "matched": 2,
        "missing": ["pot_r01_s003"],
        "camera_clock_offset_s": round(37.04, 1),
    }
    (HERE / "session_golden.json").write_bytes(json.dumps(before, indent=2, ensure_ascii=True).encode("ascii"))


if __name__ == "__main__":
    main()
