"""Signed distance fields of NumPy arrays, by the sdfgen library.

``distance_field`` turns a picture (a 2-D grey array, or rows x columns x 3 or 4 channels in RGB
or RGBA order) into a field of grey levels: 127.5 on the outline, brighter inside (non-black
pixels), darker outside, reaching 255 and 0 at ``coefficient`` destination pixels from the
outline. ``mode='exact'`` measures from pixel centre to pixel centre, the same bytes as a search
of every pixel's neighbourhood; ``mode='subpixel'`` reads levels as coverage and measures to an
outline fitted inside the partly covered pixels. ``distances`` gives the signed distances in
source pixels instead, and ``load`` and ``save`` read and write PNG and BMP files.
"""

import os

import numpy as np

from . import _sdfgen

__all__ = ["distance_field", "distances", "load", "save"]
__version__ = "1.0.0"


def _choice(name, value, choices):
    if value not in choices:
        raise ValueError(f"{name} must be one of {', '.join(map(repr, choices))}, not {value!r}")
    return value


def _whole(name, value, low, high=None):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise ValueError(f"{name} must be an integer, not {value!r}")
    if value < low or (high is not None and value > high):
        raise ValueError(f"{name} must be {low} to {high}, not {value}" if high is not None
                         else f"{name} must be at least {low}, not {value}")
    return int(value)


def _packed(a):
    """True when the library can read the array where it is: the pixels of a row side by side."""
    item = a.itemsize
    if a.ndim == 3 and a.strides[2] != item:
        return False
    pixel = item * (a.shape[2] if a.ndim == 3 else 1)
    apart = abs(a.strides[0]) >= pixel * a.shape[1]
    return a.strides[1] == pixel and a.strides[0] % item == 0 and apart and a.flags.aligned


def _source(image, subpixel):
    """The array as the library reads it: in place where it can, else a packed copy."""
    a = np.asarray(image)
    if a.ndim not in (2, 3) or (a.ndim == 3 and not 1 <= a.shape[2] <= 4):
        raise ValueError(f"a picture is rows x columns, or rows x columns x 3 or 4 channels, not shape {a.shape}")
    if a.shape[0] == 0 or a.shape[1] == 0:
        raise ValueError(f"a picture has at least one pixel, not a side of 0 pixels (shape {a.shape})")
    if a.dtype == np.bool_:
        a = a.astype(np.float32) if subpixel else a.view(np.uint8)
    elif a.dtype.kind == "f":
        if not subpixel:
            raise ValueError("float arrays are coverage, for mode='subpixel'; mode='exact' compares colours of uint8 "
                             "or uint16")
        if a.ndim != 2:
            raise ValueError(f"float coverage is a 2-D array, not shape {a.shape}")
        if a.dtype != np.float32:
            a = a.astype(np.float32)
        if a.strides[1] != 4 or a.strides[0] < 4 * a.shape[1] or a.strides[0] % 4 or not a.flags.aligned:
            a = np.ascontiguousarray(a)
        return a
    elif a.dtype.newbyteorder("=") not in (np.dtype(np.uint8), np.dtype(np.uint16)):
        raise ValueError(f"a picture of uint8, uint16 or float coverage, not {a.dtype}")
    if not a.dtype.isnative:
        a = a.astype(a.dtype.newbyteorder("="))
    return a if _packed(a) else np.ascontiguousarray(a)


def _common(image, coefficient, mode, coverage, threshold, fit, channels, threads):
    subpixel = _choice("mode", mode, ("exact", "subpixel")) == "subpixel"
    alpha = _choice("coverage", coverage, ("alpha", "luma")) == "alpha"
    bgr = _choice("channels", channels, ("rgb", "bgr")) == "bgr"
    if threshold is not None:
        if subpixel:
            raise ValueError("threshold binarizes for mode='exact'; the sub-pixel mode reads levels as they are")
        threshold = _whole("threshold", threshold, 0, 255)
    # None is the full fit; any fit given with mode='exact' is refused, as the tool refuses --fit
    # without --subpixel.
    fits = ("full", "edges", "corners")
    fit_index = 0 if fit is None else fits.index(_choice("fit", fit, fits))
    if fit is not None and not subpixel:
        raise ValueError("fit chooses the models of mode='subpixel'; mode='exact' has none")
    source = _source(image, subpixel)
    return source, dict(coefficient=float(coefficient), subpixel=subpixel, bgr=bgr, alpha=alpha,
                        threshold=-1 if threshold is None else threshold,
                        threads=_whole("threads", threads, 0), fit=fit_index)


def _pair(name, value, default):
    if value is None:
        return default
    try:
        width, height = value
    except (TypeError, ValueError):
        raise ValueError(f"{name} is (width, height), not {value!r}") from None
    return _whole(f"{name}'s width", width, 1), _whole(f"{name}'s height", height, 1)


def _size(size, source):
    return _pair("size", size, (source.shape[1], source.shape[0]))


def _fill(out, shape, dtype, call):
    """Runs call(target) into out where the library can write it, else into a new array copied there."""
    if out is None:
        target = np.empty(shape, dtype)
        call(target)
        return target
    if not isinstance(out, np.ndarray) or out.dtype != dtype or out.shape != shape:
        raise ValueError(f"out must be an array of {np.dtype(dtype).name} and shape {shape}")
    if not out.flags.writeable:
        raise ValueError("out is read-only")
    item = out.itemsize
    if out.strides[1] == item and out.strides[0] % item == 0 and out.strides[0] != 0 and out.flags.aligned:
        call(out)
    else:
        target = np.empty(shape, dtype)
        call(target)
        out[...] = target
    return out


def distance_field(image, coefficient, size=None, *, mode="exact", coverage="alpha", threshold=None, fit=None,
                   cutoff=0.5, padding=0, cells=None, depth=8, threads=0, channels="rgb", out=None):
    """The signed distance field of a picture, as grey levels.

    image: rows x columns (grey) or rows x columns x 3 or 4 (RGB or RGBA; BGR or BGRA with
      channels='bgr'), uint8, or uint16 read at full depth; bool masks are black and white;
      float32 or float64 coverage 0 ... 1 for mode='subpixel'. Any strides: arrays whose pixels
      lie side by side in each row (slices of rows, flipped rows) are read in place, others copied.
    coefficient: how far the field reaches, in destination pixels along the source's longer side.
    size: (width, height) of the field, at most the source's; None for the source's own.
    mode: 'exact' (colours compared, pixel centre to pixel centre; every non-black colour is
      inside, colours composited over black where there is alpha) or 'subpixel' (levels read as
      coverage, distances to an outline fitted to it).
    coverage: 'alpha' or 'luma', which channels of a picture of 3 or 4 give the coverage in
      mode='subpixel', or is thresholded; a grey array is its own coverage.
    threshold: 0 ... 255, make a pixel inside when its luma (or alpha) is at least this first.
    fit: the models mode='subpixel' fits to the coverage: 'full' (edges, stripes, wedges, arcs and
      corners: the closest outlines), 'edges' (one straight edge a partly covered pixel, in closed
      form: several times faster on small glyphs, worse at corners and tips) or 'corners' (those
      edges and the corners where neighbours' edges meet); None, the default, is 'full'.
      mode='exact' takes no fit.
    cutoff: the outline at level 255 x (1 - cutoff), 0 < cutoff < 1.
    padding: destination pixels of outside added on every side (of every cell); the field is then
      (width + 2 padding x cells across) x (height + 2 padding x cells down).
    cells: (width, height) of the cells of an atlas, in source pixels, dividing it exactly; each
      cell's field is made from that cell alone into its own cell of the field, `size` being the
      grid of destination cells. None: the whole picture is one cell.
    depth: 8 (uint8 levels) or 16 (uint16, 32767.5 on the outline).
    threads: at most this many threads, 0 for all cores; the same levels for any.
    out: an array of the field's shape and dtype to fill and return.

    Returns rows x columns of uint8 or uint16. Raises ValueError for arguments the library cannot
    take, with its reason, and MemoryError when memory runs out.
    """
    source, request = _common(image, coefficient, mode, coverage, threshold, fit, channels, threads)
    width, height = _size(size, source)
    depth = _choice("depth", depth, (8, 16))
    padding = _whole("padding", padding, 0)
    cell_width, cell_height = _pair("cells", cells, (0, 0))
    padded = _sdfgen.field_size(source.shape[1], source.shape[0], width, height, padding, cell_width, cell_height)
    if padded is None:
        raise ValueError(f"no field of {width} x {height} pixels from a source of {source.shape[1]} x "
                         f"{source.shape[0]}" + (f" in cells of {cell_width} x {cell_height}: the cells must divide the "
                                                 "source, the size divide into as many cells, each no larger than its "
                                                 "source cell" if cells is not None else
                                                 ": the size must be 1 to the source's"))
    shape = (padded[1], padded[0])
    dtype = np.uint8 if depth == 8 else np.uint16
    return _fill(out, shape, dtype, lambda target: _sdfgen.field(
        source, out=target, width=width, height=height, cutoff=float(cutoff), padding=padding, cell_width=cell_width,
        cell_height=cell_height, **request))


def distances(image, coefficient, size=None, *, mode="exact", coverage="alpha", threshold=None, fit=None,
              threads=0, channels="rgb", out=None):
    """The signed distances, in source pixels, positive inside, that distance_field turns into levels.

    The arguments are distance_field's. Magnitudes are capped at the spread, the coefficient in
    source pixels; in mode='exact' a pixel with no pixel of another colour within the spread
    holds sqrt(spread^2 + 1 / spread). Returns rows x columns of float32.
    """
    source, request = _common(image, coefficient, mode, coverage, threshold, fit, channels, threads)
    width, height = _size(size, source)
    if width > source.shape[1] or height > source.shape[0]:
        raise ValueError(f"no distances at {width} x {height} from a source of {source.shape[1]} x {source.shape[0]}")
    return _fill(out, (height, width), np.float32, lambda target: _sdfgen.distances(source, out=target, **request))


def load(path, coverage=None):
    """A PNG or BMP file as an array.

    coverage=None: rows x columns x 3 (RGB) or 4 (RGBA) uint8, colours composited over black where
    the file has alpha, 16-bit PNGs reduced to 8 bits. coverage='luma' or 'alpha': the coverage
    mode='subpixel' reads, float32 rows x columns, 16-bit PNGs at full depth. Raises OSError for
    a file that cannot be read, with the library's reason.
    """
    path = os.fsdecode(path)
    if coverage is None:
        return _sdfgen.load(path)
    return _sdfgen.load_coverage(path, _choice("coverage", coverage, ("alpha", "luma")) == "alpha")


def save(path, field, *, threads=0):
    """Saves a field: uint8 as an 8-bit grey PNG (a name ending in .png) or a grey 24-bit BMP,
    uint16 as a 16-bit grey PNG. The file is replaced only once the new one is complete. Raises
    OSError (PermissionError, FileNotFoundError, ...) with the library's reason."""
    field = np.asarray(field)
    if not field.dtype.isnative:
        field = field.astype(field.dtype.newbyteorder("="))
    _sdfgen.save(os.fsdecode(path), field, _whole("threads", threads, 0))
