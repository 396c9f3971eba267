#!/usr/bin/python3
# The object-mask steps written out plainly in python3-opencv, the baseline the
# masks' tests compare with pixel for pixel.
#   mask_baseline.py mask PHOTO SOURCE OFFSET GROW OUT.png   (prints the threshold)
#   mask_baseline.py preview PHOTO MASK.png OUT.png         (the tinted preview, RGB)
#   mask_baseline.py batch OUTDIR SOURCE OFFSET GROW PHOTO...  (one mask each, in turn,
#       to OUTDIR/<photo name>.png; prints the seconds the loop took, start-up left out)
#   mask_baseline.py processes N OUTDIR SOURCE OFFSET GROW PHOTO...  (the same masks
#       shared out among N worker processes; prints the seconds from handing out the
#       first photo to the last mask written, the processes' start left out)
# OpenCV runs each call on one thread, so that a loop is one core's work.
import os
import sys
import time
from multiprocessing import Pool

import cv2
import numpy as np

cv2.setNumThreads(1)


def make_mask(data, source, offset, grow):
    img = cv2.imdecode(np.frombuffer(data, np.uint8), cv2.IMREAD_GRAYSCALE | cv2.IMREAD_IGNORE_ORIENTATION)
    h, w = img.shape[:2]
    s = min(1.0, 1600.0 / max(w, h))
    if s < 1.0:
        work = cv2.resize(img, (max(1, int(w * s)), max(1, int(h * s))), interpolation=cv2.INTER_AREA)
    else:
        work = img.copy()
        s = 1.0
    blur = cv2.GaussianBlur(work, (5, 5), 0)
    otsu, _ = cv2.threshold(blur, 0, 255, cv2.THRESH_BINARY + cv2.THRESH_OTSU)
    t = max(1, min(254, otsu + offset))
    kind = cv2.THRESH_BINARY_INV if source == "dark" else cv2.THRESH_BINARY
    _, m = cv2.threshold(blur, t, 255, kind)
    k = cv2.getStructuringElement(cv2.MORPH_ELLIPSE, (5, 5))
    m = cv2.morphologyEx(m, cv2.MORPH_OPEN, k)
    m = cv2.morphologyEx(m, cv2.MORPH_CLOSE, k, iterations=2)
    contours, _ = cv2.findContours(m, cv2.RETR_EXTERNAL, cv2.CHAIN_APPROX_SIMPLE)
    wh, ww = work.shape[:2]
    keep = [c for c in contours if cv2.contourArea(c) >= 0.002 * ww * wh]
    out = np.zeros_like(work)
    cv2.drawContours(out, keep, -1, 255, cv2.FILLED)
    g = max(0, round(grow * s))
    if g > 0:
        out = cv2.dilate(out, cv2.getStructuringElement(cv2.MORPH_ELLIPSE, (2 * g + 1, 2 * g + 1)))
    out = cv2.resize(out, (w, h), interpolation=cv2.INTER_LINEAR)
    _, out = cv2.threshold(out, 127, 255, cv2.THRESH_BINARY)
    return out, float(t)


def preview(data, mask):
    img = cv2.imdecode(np.frombuffer(data, np.uint8), cv2.IMREAD_COLOR | cv2.IMREAD_IGNORE_ORIENTATION)
    h, w = img.shape[:2]
    s = min(1.0, 900.0 / max(w, h))
    size = (max(1, int(w * s)), max(1, int(h * s)))
    small = cv2.resize(img, size, interpolation=cv2.INTER_AREA)
    m = cv2.resize(mask, size, interpolation=cv2.INTER_NEAREST)
    outside = m == 0
    tint = np.array([60, 40, 200])
    small[outside] = (small[outside] * 0.25 + tint * 0.75).astype(np.uint8)
    return cv2.cvtColor(small, cv2.COLOR_BGR2RGB)


def mask_file(job):
    photo, out_dir, source, offset, grow = job
    with open(photo, "rb") as f:
        mask, _ = make_mask(f.read(), source, offset, grow)
    cv2.imwrite(os.path.join(out_dir, os.path.basename(photo) + ".png"), mask)


def ready(_):
    return os.getpid()


if sys.argv[1] == "processes":
    n, out_dir, source, offset, grow = int(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5]), int(sys.argv[6])
    jobs = [(photo, out_dir, source, offset, grow) for photo in sys.argv[7:]]
    with Pool(n) as pool:
        pool.map(ready, range(n))
        started = time.perf_counter()
        pool.map(mask_file, jobs, chunksize=1)
        took = time.perf_counter() - started
    print(repr(took))
elif sys.argv[1] == "batch":
    out_dir, source, offset, grow = sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
    started = time.perf_counter()
    for photo in sys.argv[6:]:
        with open(photo, "rb") as f:
            mask, _ = make_mask(f.read(), source, offset, grow)
        cv2.imwrite(os.path.join(out_dir, os.path.basename(photo) + ".png"), mask)
    print(repr(time.perf_counter() - started))
elif sys.argv[1] == "mask":
    with open(sys.argv[2], "rb") as f:
        mask, t = make_mask(f.read(), sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    cv2.imwrite(sys.argv[6], mask)
    print(repr(t))
else:
    with open(sys.argv[2], "rb") as f:
        data = f.read()
    mask = cv2.imread(sys.argv[3], cv2.IMREAD_GRAYSCALE)
    # Written as BGR so that the file's colours are the preview's RGB.
    cv2.imwrite(sys.argv[4], cv2.cvtColor(preview(data, mask), cv2.COLOR_RGB2BGR))
