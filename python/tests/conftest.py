"""What the module's tests share: PNG files written and read here, the tool run on them, and
pictures to convert."""

import os
import struct
import subprocess
import zlib

import numpy as np
import pytest

import sdfgen

TOOL = os.path.join(os.path.dirname(sdfgen.__file__), "sdfgen-tool")
COLOUR_TYPES = {1: 0, 2: 4, 3: 2, 4: 6}


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png(path, a):
    """A PNG of the array's samples: rows x columns (x 1 to 4 channels), uint8 or uint16."""
    a = np.asarray(a)
    channels = a.shape[2] if a.ndim == 3 else 1
    depth = 16 if a.dtype == np.uint16 else 8
    rows = np.ascontiguousarray(a.reshape(a.shape[0], -1).astype(">u2" if depth == 16 else np.uint8))
    raw = b"".join(b"\0" + row.tobytes() for row in rows)
    header = struct.pack(">IIBBBBB", a.shape[1], a.shape[0], depth, COLOUR_TYPES[channels], 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(raw)) +
                _chunk(b"IEND", b""))


def _unfilter(data, width, height, bpp):
    stride = width * bpp
    out = bytearray(stride * height)
    prev = bytearray(stride)
    pos = 0
    for y in range(height):
        kind = data[pos]
        line = bytearray(data[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = prev[i]
            corner = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        out[y * stride:(y + 1) * stride] = line
        prev = line
    return bytes(out)


def read_grey_png(path):
    """The samples of an 8- or 16-bit grey PNG, as the tool writes its fields."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert colour == 0
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = depth // 8
    raw = _unfilter(zlib.decompress(idat), width, height, bpp)
    return np.frombuffer(raw, ">u2" if depth == 16 else np.uint8).reshape(height, width).astype(
        np.uint16 if depth == 16 else np.uint8)


def run_tool(*args, check=True, **kwargs):
    """The tool's run with these arguments, never pausing."""
    run = subprocess.run([TOOL, "--no-pause", *map(str, args)], capture_output=True, **kwargs)
    if check:
        assert run.returncode == 0, run.stdout.decode() + run.stderr.decode()
    return run


def tool_field(tmp_path, picture, coefficient, size, options=(), depth=8):
    """The tool's field of the picture, written as a PNG and converted by the tool."""
    source = tmp_path / "source.png"
    dest = tmp_path / "field.png"
    write_png(source, picture)
    extra = list(options) + (["--depth", "16"] if depth == 16 else [])
    run_tool(*extra, source, coefficient, dest, size[0], size[1])
    return read_grey_png(dest)


def disc_coverage(height, width, cx, cy, radius, samples=4):
    """The area coverage of a disc, by samples x samples points a pixel."""
    offsets = (np.arange(samples) + 0.5) / samples
    ys = (np.arange(height)[:, None] + offsets[None, :]).reshape(-1)
    xs = (np.arange(width)[:, None] + offsets[None, :]).reshape(-1)
    inside = ((xs[None, :] - cx) ** 2 + (ys[:, None] - cy) ** 2) <= radius ** 2
    return inside.reshape(height, samples, width, samples).mean(axis=(1, 3))


@pytest.fixture
def rng():
    return np.random.default_rng(17)
