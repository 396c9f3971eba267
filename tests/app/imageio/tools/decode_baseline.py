#!/usr/bin/python3
# What OpenCV's own codecs make of image files, for the image files' tests.
#   decode_baseline.py extras OUTDIR   writes the inputs only OpenCV's encoders
#       make here (16-bit, alpha, palette), one name a line
#   decode_baseline.py decode FILE...  for each FILE writes FILE.grey and FILE.bgr
#       (the pixels decoded as greyscale and as colour, orientation not applied,
#       rows packed) and FILE.cvpng (the colour pixels as OpenCV's PNG), and
#       prints "FILE WIDTH HEIGHT", or "FILE none" when it does not decode
#   decode_baseline.py reduced FILE N  writes FILE.bgrN: the colour pixels of
#       OpenCV's reduced read at 1/N (N 2, 4 or 8: libjpeg's own scaling for a
#       JPEG), and prints "WIDTH HEIGHT"
import os
import struct
import sys
import zlib

import cv2
import numpy as np


def picture(h, w):
    y, x = np.mgrid[0:h, 0:w]
    img = np.stack([(x * 7) % 256, (y * 11) % 256, (x * y) % 256], axis=2).astype(np.uint8)
    return img


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def palette_png(h, w):
    rows = b"".join(b"\0" + bytes((x + y) % 4 for x in range(w)) for y in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 3, 0, 0, 0)) +
            chunk(b"PLTE", bytes([250, 10, 10, 10, 250, 10, 10, 10, 250, 128, 128, 128])) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


if sys.argv[1] == "extras":
    out = sys.argv[2]
    img = picture(23, 37)
    files = {
        "deep.png": cv2.imencode(".png", img.astype(np.uint16) * 257 + 3)[1].tobytes(),
        "alpha.png": cv2.imencode(".png", cv2.cvtColor(img, cv2.COLOR_BGR2BGRA))[1].tobytes(),
        "deep.tif": cv2.imencode(".tiff", img.astype(np.uint16) * 257)[1].tobytes(),
        "palette.png": palette_png(23, 37),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(name)
elif sys.argv[1] == "reduced":
    path, n = sys.argv[2], int(sys.argv[3])
    flag = {2: cv2.IMREAD_REDUCED_COLOR_2, 4: cv2.IMREAD_REDUCED_COLOR_4, 8: cv2.IMREAD_REDUCED_COLOR_8}[n]
    with open(path, "rb") as f:
        bgr = cv2.imdecode(np.frombuffer(f.read(), np.uint8), flag | cv2.IMREAD_IGNORE_ORIENTATION)
    with open(path + ".bgr" + str(n), "wb") as f:
        f.write(np.ascontiguousarray(bgr).tobytes())
    print(bgr.shape[1], bgr.shape[0])
else:
    for path in sys.argv[2:]:
        with open(path, "rb") as f:
            data = np.frombuffer(f.read(), np.uint8)
        grey = cv2.imdecode(data, cv2.IMREAD_GRAYSCALE | cv2.IMREAD_IGNORE_ORIENTATION)
        bgr = cv2.imdecode(data, cv2.IMREAD_COLOR | cv2.IMREAD_IGNORE_ORIENTATION)
        if grey is None or bgr is None:
            print(path, "none")
            continue
        with open(path + ".grey", "wb") as f:
            f.write(np.ascontiguousarray(grey).tobytes())
        with open(path + ".bgr", "wb") as f:
            f.write(np.ascontiguousarray(bgr).tobytes())
        with open(path + ".cvpng", "wb") as f:
            f.write(cv2.imencode(".png", bgr)[1].tobytes())
        print(path, bgr.shape[1], bgr.shape[0])
