"""The module against SciPy's and OpenCV's distance transforms on a 4096 x 4096 binary picture.

A signed field from SciPy or OpenCV takes two transforms, of the inside and of the outside, as a
user of either would write it; ours is one call. Every time is the median of RUNS runs, the
three alternated, and ratios are the peer's median over ours in the same run.
"""

import os
import statistics
import sys
import threading
import time

import numpy as np

import sdfgen

try:
    import cv2
except ImportError:
    cv2 = None
from scipy import ndimage

SIDE = 4096
COEFFICIENT = 16.0
RUNS = 5


def picture():
    """A white ring with a bar across it, over black: a glyph's outline at this size."""
    y, x = np.ogrid[:SIDE, :SIDE]
    r2 = (x - 2000.5) ** 2 + (y - 2100.5) ** 2
    inside = (r2 <= 1500.0 ** 2) & (r2 >= 1000.0 ** 2)
    inside |= (np.abs((x - 2600) - (y - 2700)) <= 180) & (x > 2300) & (x < 3900)
    return inside.astype(np.uint8) * 255


def scipy_signed(mask):
    inside = mask > 0
    return ndimage.distance_transform_edt(inside) - ndimage.distance_transform_edt(~inside)


def opencv_signed(mask):
    inside = cv2.distanceTransform(mask, cv2.DIST_L2, cv2.DIST_MASK_PRECISE)
    outside = cv2.distanceTransform(255 - mask, cv2.DIST_L2, cv2.DIST_MASK_PRECISE)
    return inside - outside


def median_ms(calls):
    """Medians in milliseconds of RUNS alternated runs of each call."""
    times = {name: [] for name in calls}
    for _ in range(RUNS):
        for name, call in calls.items():
            start = time.perf_counter()
            call()
            times[name].append((time.perf_counter() - start) * 1000.0)
    return {name: statistics.median(t) for name, t in times.items()}


def python_threads(pictures, count):
    """Sub-pixel fields of the pictures, each call on one thread of the library, from `count`
    Python threads at once, each taking every count-th picture: the GIL is released while the
    library works."""
    def work(first):
        for p in pictures[first::count]:
            sdfgen.distance_field(p, 4, mode="subpixel", threads=1)
    threads = [threading.Thread(target=work, args=(first,)) for first in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def main():
    mask = picture()
    cores = os.cpu_count()
    spread = COEFFICIENT
    ours = sdfgen.distances(mask, COEFFICIENT, threads=1)
    peer = scipy_signed(mask)
    near = np.abs(peer) < spread - 1
    # Within the spread, where ours is not capped, both measure to the nearest pixel of the other side.
    agree = np.allclose(ours[near], peer[near], atol=1e-4)
    print(f"sdfgen {sdfgen.__version__}, {SIDE} x {SIDE} binary picture, coefficient {COEFFICIENT:g} "
          f"(spread {spread:g} source pixels), {cores} cores, medians of {RUNS} alternated runs")
    print(f"our distances equal SciPy's within the spread: {'yes' if agree else 'NO'}")

    calls = {
        "sdfgen field, 1 thread": lambda: sdfgen.distance_field(mask, COEFFICIENT, threads=1),
        "sdfgen distances, 1 thread": lambda: sdfgen.distances(mask, COEFFICIENT, threads=1),
        "scipy edt, inside and outside": lambda: scipy_signed(mask),
    }
    if cv2 is not None:
        calls["opencv, 1 thread"] = lambda: (cv2.setNumThreads(1), opencv_signed(mask))
    one = median_ms(calls)
    calls = {
        f"sdfgen field, {cores} threads": lambda: sdfgen.distance_field(mask, COEFFICIENT),
        f"sdfgen distances, {cores} threads": lambda: sdfgen.distances(mask, COEFFICIENT),
    }
    if cv2 is not None:
        calls[f"opencv, {cores} threads"] = lambda: (cv2.setNumThreads(cores), opencv_signed(mask))
    many = median_ms(calls)

    print()
    print("| call | time | SciPy / it | OpenCV on as many threads / it |")
    print("|---|---|---|---|")
    scipy_ms = one["scipy edt, inside and outside"]
    for threads, table in ((1, one), (cores, many)):
        opencv_ms = table.get(f"opencv, {threads} thread" + ("s" if threads > 1 else ""))
        for name, ms in table.items():
            if not name.startswith("sdfgen"):
                continue
            opencv_ratio = f"{opencv_ms / ms:.2f}x" if opencv_ms else "(no cv2)"
            print(f"| {name} | {ms:.1f} ms | {scipy_ms / ms:.2f}x | {opencv_ratio} |")
    print()
    print(f"SciPy, inside and outside: {scipy_ms:.1f} ms" +
          "".join(f"; OpenCV, {n}: {ms:.1f} ms" for n, ms in {**one, **many}.items() if n.startswith("opencv")))

    y, x = np.ogrid[:256, :256]
    # Discs with an edge a pixel wide, coverage falling linearly across it.
    pictures = [np.clip(40.5 + i % 17 - np.hypot(x - 128.3 - i % 7, y - 120.7 + i % 5), 0, 1).astype(np.float32)
                for i in range(64)]
    times = median_ms({
        "one after another": lambda: [sdfgen.distance_field(p, 4, mode="subpixel", threads=1) for p in pictures],
        "8 Python threads": lambda: python_threads(pictures, 8),
    })
    print(f"64 sub-pixel fields of 256 x 256, each on one library thread: one after another "
          f"{times['one after another']:.1f} ms, from 8 Python threads {times['8 Python threads']:.1f} ms, "
          f"{times['one after another'] / times['8 Python threads']:.2f}x")
    return 0 if agree else 1


if __name__ == "__main__":
    sys.exit(main())
