#!/usr/bin/python3
# Full-size photos of a backlit turntable shot for the masks benchmark: a dark
# object (a vase with a handle that goes round with the plate) on a bright,
# noisy backlight, 6000 x 4000, JPEG quality 92, several MB each. The same
# seed gives the same files, so runs compare like with like.
#   make_backlit_photos.py OUTDIR COUNT [WIDTH HEIGHT]
# Writes OUTDIR/backlit_00.jpg ... and prints one file name a line.
import math
import os
import sys
from multiprocessing import Pool

import cv2
import numpy as np


def photo(args):
    out_dir, i, count, w, h = args
    rng = np.random.default_rng(1000 + i)
    # A backlight that falls off a little towards the corners, with sensor noise;
    # worked in 16-bit integers to keep each process small.
    y = ((np.arange(h, dtype=np.float32) - h / 2) / h) ** 2
    x = ((np.arange(w, dtype=np.float32) - w / 2) / w) ** 2
    cx, cy = w // 2, int(h * 0.55)
    body = np.zeros((h, w), np.uint8)
    cv2.ellipse(body, (cx, cy), (w // 7, h // 4), 0, 0, 360, 255, cv2.FILLED, cv2.LINE_AA)
    cv2.rectangle(body, (cx - w // 22, h // 6), (cx + w // 22, cy), 255, cv2.FILLED, cv2.LINE_AA)
    a = 2.0 * math.pi * i / count
    hx = cx + int(round(math.sin(a) * w / 6.0))
    cv2.circle(body, (hx, cy - h // 8), h // 16, 255, cv2.FILLED, cv2.LINE_AA)
    cv2.rectangle(body, (cx - w // 5, int(h * 0.80)), (cx + w // 5, int(h * 0.84)), 255, cv2.FILLED)
    img = np.empty((h, w, 3), np.uint8)
    for c, tint in enumerate((1.0, 0.98, 0.95)):
        light = np.empty((h, w), np.int16)
        for r0 in range(0, h, 500):
            rows = slice(r0, min(h, r0 + 500))
            base = (238.0 - 40.0 * (y[rows, None] + x[None, :])) * tint
            inside = body[rows].astype(np.float32) / 255.0
            level = base * (1.0 - inside) + 28.0 * inside
            noise = rng.standard_normal(level.shape, dtype=np.float32) * 7.0
            light[rows] = np.clip(level + noise, 0, 255).astype(np.int16)
        img[:, :, c] = light.astype(np.uint8)
    name = "backlit_%02d.jpg" % i
    cv2.imwrite(os.path.join(out_dir, name), img, [cv2.IMWRITE_JPEG_QUALITY, 92])
    return name


if __name__ == "__main__":
    out_dir, count = sys.argv[1], int(sys.argv[2])
    w, h = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else (6000, 4000)
    os.makedirs(out_dir, exist_ok=True)
    with Pool(min(4, count)) as pool:
        for name in pool.map(photo, [(out_dir, i, count, w, h) for i in range(count)]):
            print(name)
