#!/usr/bin/python3
"""Measures grid cells of real photos for the scene classifier: photo-cells.json.

Each photo of the list in photo-cells.json's "photos" is reduced as the analysis reduces
it (short side at most 640), shown at the exposures of its "exposures" (linear light times
a factor, as a camera a stop or more under would have taken it), split into the 6 x 6 grid
of the analysis, and every cell's eight features are measured as the analysis measures them.
A cell's label follows the exposure it was taken at and what it shows (the rules are in the
"rules" of photo-cells.json). make-tables.py reads the cells; this script is run by hand
when the list or the rules change (it needs Debian's python3-pil, python3-numpy and the
photos of python3-skimage and opencv-doc)."""
import json
import os
import sys

import numpy as np
from PIL import Image

# The shared helper is imported from beside this file; no byte-code is left in the tree.
sys.dont_write_bytecode = True
from cellstats import highlight, percent  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOTS = {"skimage": "/usr/lib/python3/dist-packages/skimage/data",
         "opencv": "/usr/share/doc/opencv-doc/examples/data"}


def load(spec):
    root, name = spec.split("/", 1)
    image = Image.open(os.path.join(ROOTS[root], name)).convert("RGB")
    short = min(image.size)
    if short > 640:
        image = image.resize((round(image.size[0] * 640 / short), round(image.size[1] * 640 / short)),
                             Image.BILINEAR)
    return np.asarray(image, dtype=np.float64)


def expose(rgb, factor):
    v = rgb / 255.0
    lin = np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4) * factor
    lin = np.clip(lin, 0.0, 1.0)
    out = np.where(lin <= 0.0031308, 12.92 * lin, 1.055 * lin ** (1 / 2.4) - 0.055)
    return np.rint(out * 255.0)


def features(cell):
    r, g, b = cell[..., 0], cell[..., 1], cell[..., 2]
    y = np.clip(np.rint(0.299 * r + 0.587 * g + 0.114 * b), 0, 255).astype(int)
    cb = np.clip(np.rint(-0.168736 * r - 0.331264 * g + 0.5 * b + 128), 0, 255).astype(int)
    cr = np.clip(np.rint(0.5 * r - 0.418688 * g - 0.081312 * b + 128), 0, 255).astype(int)
    n = y.size
    hist = np.bincount(y.ravel(), minlength=256)
    values = [int(r.sum()) // n, int(g.sum()) // n, int(b.sum()) // n, int(y.sum()) // n, highlight(hist, n),
              y.max() - y.min(), cb.max() - cb.min(), cr.max() - cr.min()]
    chroma = (int(cb.sum()) // n - 128, int(cr.sum()) // n - 128)
    return [percent(v) for v in values], int(y.sum()) // n, chroma


def label(rules, exposure, y_mean, chroma):
    if y_mean < rules["near-black luma below"]:
        return 4
    lo, hi = rules["skin cb"], rules["skin cr"]
    if exposure["label"] == 5 and lo[0] <= chroma[0] <= lo[1] and hi[0] <= chroma[1] <= hi[1] and \
            rules["skin luma"][0] <= y_mean <= rules["skin luma"][1]:
        return 1
    return exposure["label"]


def main():
    path = os.path.join(HERE, "photo-cells.json")
    with open(path) as f:
        spec = json.load(f)
    cells = []
    for photo in spec["photos"]:
        rgb = load(photo)
        h, w = rgb.shape[:2]
        for exposure in spec["exposures"]:
            shown = expose(rgb, exposure["factor"])
            for row in range(6):
                for col in range(6):
                    y0, x0 = row * (h // 6), col * (w // 6)
                    y1 = h if row == 5 else y0 + h // 6
                    x1 = w if col == 5 else x0 + w // 6
                    f, y_mean, chroma = features(shown[y0:y1, x0:x1])
                    cells.append({"f": f, "label": label(spec["rules"], exposure, y_mean, chroma),
                                  "from": "%s %s" % (photo, exposure["name"])})
    # One cell a line: its label, then its eight features.
    spec.pop("cells", None)
    head = json.dumps(spec, indent=1)
    with open(path, "w") as out:
        out.write(head[:-2] + ',\n "cells": [\n')
        out.write(",\n".join("  " + json.dumps([c["label"]] + c["f"]) for c in cells))
        out.write("\n ]\n}\n")
    counts = {k: sum(1 for c in cells if c["label"] == k) for k in (1, 4, 5, 6)}
    print("measured %d cells of %d photos: %s" % (len(cells), len(spec["photos"]), counts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
