"""Refused arguments, files through the library's codecs, threads from Python and python -m sdfgen."""

import os
import subprocess
import sys
import threading

import numpy as np
import pytest

import sdfgen
from conftest import disc_coverage, read_grey_png, run_tool, write_png

PICTURE = np.zeros((32, 32), np.uint8)
PICTURE[8:24, 10:20] = 255
RGB = np.zeros((32, 32, 3), np.uint8)


@pytest.mark.parametrize("call,reason", [
    (lambda: sdfgen.distance_field(PICTURE, 4, (33, 32)), "size must be 1 to the source's"),
    (lambda: sdfgen.distance_field(PICTURE, 4, (0, 32)), "width must be at least 1"),
    (lambda: sdfgen.distance_field(PICTURE, 4, (16,)), "size is \\(width, height\\)"),
    (lambda: sdfgen.distance_field(PICTURE, 0), "coefficient must be a positive number"),
    (lambda: sdfgen.distance_field(PICTURE, float("nan")), "coefficient must be a positive number"),
    (lambda: sdfgen.distance_field(PICTURE, 1e-39), "too small or too large"),
    (lambda: sdfgen.distance_field(PICTURE, float("inf")), "too small or too large"),
    (lambda: sdfgen.distance_field(PICTURE, 4, cutoff=1.0), "cutoff must lie strictly between 0 and 1"),
    (lambda: sdfgen.distance_field(PICTURE, 4, cutoff=0.0), "cutoff must lie strictly between 0 and 1"),
    (lambda: sdfgen.distance_field(PICTURE, 4, padding=-1), "padding must be at least 0"),
    (lambda: sdfgen.distance_field(PICTURE, 4, cells=(5, 8)), "the cells must divide the source"),
    (lambda: sdfgen.distance_field(PICTURE, 4, (7, 6), cells=(16, 16)), "the size divide into as many cells"),
    (lambda: sdfgen.distance_field(PICTURE, 4, (16, 16), cells=(8,)), "cells is \\(width, height\\)"),
    (lambda: sdfgen.distance_field(PICTURE, 4, depth=12), "depth must be one of 8, 16"),
    (lambda: sdfgen.distance_field(PICTURE, 4, mode="fast"), "mode must be one of"),
    (lambda: sdfgen.distance_field(PICTURE, 4, coverage="red"), "coverage must be one of"),
    (lambda: sdfgen.distance_field(PICTURE, 4, channels="argb"), "channels must be one of"),
    (lambda: sdfgen.distance_field(PICTURE, 4, threshold=256), "threshold must be 0 to 255"),
    (lambda: sdfgen.distance_field(PICTURE, 4, threads=-1), "threads must be at least 0"),
    (lambda: sdfgen.distance_field(PICTURE, 4, mode="subpixel", threshold=128), "threshold binarizes"),
    (lambda: sdfgen.distance_field(PICTURE, 4, mode="subpixel", fit="fast"), "fit must be one of 'full', 'edges', 'corners'"),
    (lambda: sdfgen.distance_field(PICTURE, 4, fit="corners"), "mode='exact' has none"),
    (lambda: sdfgen.distance_field(PICTURE, 4, fit="edges"), "fit chooses the models of mode='subpixel'"),
    (lambda: sdfgen.distance_field(PICTURE, 4, threshold=100, fit="edges"), "mode='exact' has none"),
    (lambda: sdfgen.distances(PICTURE, 4, mode="subpixel", fit=1), "fit must be one of"),
    (lambda: sdfgen.distance_field(PICTURE, 4, fit="full"), "mode='exact' has none"),
    (lambda: sdfgen.distances(PICTURE, 4, fit="edges"), "mode='exact' has none"),
    (lambda: sdfgen.distance_field(RGB, 4, mode="subpixel"), "no alpha channel"),
    (lambda: sdfgen.distance_field(RGB, 4, threshold=10), "no alpha channel"),
    (lambda: sdfgen.distance_field(PICTURE.astype(np.float32), 4), "float arrays are coverage"),
    (lambda: sdfgen.distance_field(PICTURE.astype(np.int32), 4), "not int32"),
    (lambda: sdfgen.distance_field(np.zeros((4, 4, 5), np.uint8), 4), "not shape"),
    (lambda: sdfgen.distance_field(np.zeros(16, np.uint8), 4), "not shape"),
    (lambda: sdfgen.distance_field(np.zeros((0, 4), np.uint8), 4), "a side of 0 pixels"),
    (lambda: sdfgen.distance_field(np.zeros((4, 4, 3), np.float32), 4, mode="subpixel"), "float coverage is a 2-D"),
    (lambda: sdfgen.distance_field(PICTURE, 4, out=np.zeros((32, 32), np.uint16)), "out must be an array of uint8"),
    (lambda: sdfgen.distance_field(PICTURE, 4, out=np.zeros((32, 31), np.uint8)), "shape \\(32, 32\\)"),
    (lambda: sdfgen.distance_field(PICTURE, 4, out=np.broadcast_to(np.uint8(0), (32, 32))), "read-only"),
    (lambda: sdfgen.distances(PICTURE, 4, (64, 64)), "no distances at 64 x 64"),
    (lambda: sdfgen.save("field.png", np.zeros((4, 4), np.int16)), "2-D array of uint8 or uint16"),
    (lambda: sdfgen.save("field.png", np.zeros((0, 4), np.uint8)), "at least one pixel"),
    (lambda: sdfgen.save("field.bmp", np.zeros((4, 4), np.uint16)), "saved as PNG only"),
    (lambda: sdfgen.load("x.png", coverage="red"), "coverage must be one of"),
])
def test_refused_arguments_say_why(call, reason):
    with pytest.raises(ValueError, match=reason):
        call()


def test_refused_calls_leave_out_untouched():
    out = np.full((32, 32), 7, np.uint8)
    with pytest.raises(ValueError):
        sdfgen.distance_field(PICTURE, float("inf"), out=out)
    assert np.all(out == 7)


def test_files_round_trip_through_the_codecs(tmp_path):
    field = sdfgen.distance_field(PICTURE, 4)
    for name in ("field.png", "field.bmp", "FIELD.PNG"):
        sdfgen.save(tmp_path / name, field)
        loaded = sdfgen.load(tmp_path / name)
        assert loaded.shape == (32, 32, 3) and loaded.dtype == np.uint8
        for channel in range(3):
            np.testing.assert_array_equal(loaded[:, :, channel], field)
    wide = sdfgen.distance_field(PICTURE, 4, depth=16)
    sdfgen.save(os.fsencode(tmp_path / "wide.png"), wide[::-1])
    np.testing.assert_array_equal(read_grey_png(tmp_path / "wide.png"), wide[::-1])


def test_load_gives_rgb_composited_over_black_and_coverage_at_full_depth(tmp_path):
    rgba = np.zeros((2, 3, 4), np.uint16)
    rgba[0, 0] = (65535, 32768, 0, 65535)
    rgba[0, 1] = (65535, 65535, 65535, 0)
    rgba[1, 2] = (40000, 20000, 1000, 30000)
    write_png(tmp_path / "rgba.png", rgba)
    picture = sdfgen.load(tmp_path / "rgba.png")
    assert picture.shape == (2, 3, 4)
    np.testing.assert_array_equal(picture[0, 0], (255, 128, 0, 255))
    np.testing.assert_array_equal(picture[0, 1], (0, 0, 0, 0))
    alpha = sdfgen.load(tmp_path / "rgba.png", coverage="alpha")
    assert alpha.dtype == np.float32 and alpha[1, 2] == np.float32(30000 / 65535)


@pytest.mark.parametrize("path,error", [
    ("missing.png", OSError),
    ("folder", OSError),
    ("text.png", OSError),
    ("text.bmp", OSError),
])
def test_unreadable_files_are_os_errors_with_the_library_s_reason(tmp_path, path, error):
    (tmp_path / "folder").mkdir()
    (tmp_path / "text.png").write_text("not a picture")
    (tmp_path / "text.bmp").write_text("not a picture")
    with pytest.raises(error, match=str(tmp_path / path)):
        sdfgen.load(tmp_path / path)


def test_unwritable_destinations_are_os_errors_of_their_errno(tmp_path):
    field = np.zeros((4, 4), np.uint8)
    with pytest.raises(FileNotFoundError, match="no such|folder"):
        sdfgen.save(tmp_path / "missing" / "field.png", field)
    (tmp_path / "folder.png").mkdir()
    with pytest.raises(IsADirectoryError):
        sdfgen.save(tmp_path / "folder.png", field)
    (tmp_path / "file").write_text("")
    with pytest.raises(NotADirectoryError):
        sdfgen.save(tmp_path / "file" / "field.png", field)


def test_python_threads_give_the_fields_of_one_thread():
    pictures = [np.rint(disc_coverage(96, 96, 40 + i, 50 - i, 20 + i) * 255).astype(np.uint8) for i in range(8)]
    calls = [(p, mode, depth) for p in pictures for mode in ("exact", "subpixel") for depth in (8, 16)]
    expected = [sdfgen.distance_field(p, 4, (48, 48), mode=mode, depth=depth, threads=1) for p, mode, depth in calls]
    results = [None] * len(calls)

    def work(first):
        for i in range(first, len(calls), 8):
            p, mode, depth = calls[i]
            results[i] = sdfgen.distance_field(p, 4, (48, 48), mode=mode, depth=depth)

    threads = [threading.Thread(target=work, args=(first,)) for first in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for got, want in zip(results, expected):
        np.testing.assert_array_equal(got, want)


def test_python_m_sdfgen_is_the_tool(tmp_path):
    write_png(tmp_path / "source.png", PICTURE)
    run = subprocess.run([sys.executable, "-m", "sdfgen", "--no-pause", str(tmp_path / "source.png"), "4",
                          str(tmp_path / "field.png"), "16", "16"], capture_output=True, cwd=tmp_path)
    assert run.returncode == 0, run.stdout.decode()
    assert run.stdout.decode().startswith("arg:")
    np.testing.assert_array_equal(read_grey_png(tmp_path / "field.png"), sdfgen.distance_field(PICTURE, 4, (16, 16)))
    version = subprocess.run([sys.executable, "-m", "sdfgen", "--version"], capture_output=True, cwd=tmp_path)
    assert version.returncode == 0 and version.stdout.decode() == run_tool("--version").stdout.decode()
    usage = subprocess.run([sys.executable, "-m", "sdfgen", "--no-pause"], capture_output=True, cwd=tmp_path)
    assert usage.returncode == 1
