"""Fields of arrays against the tool's fields of the same pictures as PNG files: every dtype,
channel count and memory layout, both modes and both depths."""

import numpy as np
import pytest

import sdfgen
from conftest import disc_coverage, tool_field, write_png

HEIGHT, WIDTH = 48, 64


def glyph(channels, depth, rng):
    """An anti-aliased disc and a ring in white over black, with colour noise in the corner where
    there are colours, and alpha of its own where there is alpha."""
    top = 65535 if depth == 16 else 255
    cover = np.maximum(disc_coverage(HEIGHT, WIDTH, 24.3, 23.6, 15.2),
                       disc_coverage(HEIGHT, WIDTH, 50.5, 30.2, 9.4) - disc_coverage(HEIGHT, WIDTH, 50.5, 30.2, 6.1))
    grey = np.rint(cover * top)
    if channels == 1:
        return grey.astype(np.uint16 if depth == 16 else np.uint8)
    if channels == 2:
        alpha = np.rint(disc_coverage(HEIGHT, WIDTH, 30.0, 22.0, 20.5) * top)
        return np.stack([np.maximum(grey, top // 2), alpha], axis=2).astype(np.uint16 if depth == 16 else np.uint8)
    colour = np.stack([grey, grey * 0.8, grey * 0.3], axis=2)
    colour[:10, :10] = rng.integers(0, top + 1, (10, 10, 3))
    if channels == 4:
        alpha = np.rint(disc_coverage(HEIGHT, WIDTH, 30.0, 22.0, 20.5) * top)
        # Colours where alpha is 0 stay: composited over black they are outside.
        colour = np.concatenate([np.maximum(colour, top // 3), alpha[:, :, None]], axis=2)
    return colour.astype(np.uint16 if depth == 16 else np.uint8)


def laid_out(a, layout):
    """The same picture in another memory layout."""
    if layout == "packed":
        return a
    if layout == "flipped":
        return np.ascontiguousarray(a[::-1])[::-1]
    if layout == "wide rows":
        wide = np.zeros((a.shape[0], a.shape[1] + 7) + a.shape[2:], a.dtype)
        wide[:, 3:3 + a.shape[1]] = a
        return wide[:, 3:3 + a.shape[1]]
    if layout == "transposed":
        axes = (1, 0, 2) if a.ndim == 3 else (1, 0)
        return np.ascontiguousarray(a.transpose(axes)).transpose(axes)
    if layout == "column step":
        spaced = np.zeros((a.shape[0], a.shape[1] * 2) + a.shape[2:], a.dtype)
        spaced[:, ::2] = a
        return spaced[:, ::2]
    raise AssertionError(layout)


def tool_options(channels, mode, coverage, threshold, cutoff):
    options = []
    alpha = coverage == "alpha" and channels in (2, 4)
    if mode == "subpixel":
        options += ["--subpixel", "alpha" if alpha else "luma"]
    if threshold is not None:
        options += ["--alpha" if alpha else "--threshold", threshold]
    if cutoff != 0.5:
        options += ["--cutoff", cutoff]
    return options


CASES = [
    # channels, depth, layout, mode, coverage, threshold, cutoff, size, levels
    (1, 8, "packed", "exact", "alpha", None, 0.5, (64, 48), 8),
    (1, 8, "flipped", "exact", "luma", None, 0.5, (32, 24), 8),
    (1, 8, "wide rows", "subpixel", "alpha", None, 0.5, (64, 48), 8),
    (1, 8, "transposed", "subpixel", "luma", None, 0.5, (40, 30), 16),
    (1, 8, "column step", "exact", "luma", 128, 0.5, (64, 48), 16),
    (3, 8, "packed", "exact", "luma", None, 0.5, (64, 48), 8),
    (3, 8, "wide rows", "exact", "luma", 100, 0.25, (31, 23), 8),
    (3, 8, "flipped", "subpixel", "luma", None, 0.5, (64, 48), 16),
    (3, 8, "transposed", "exact", "luma", None, 0.75, (64, 48), 16),
    (4, 8, "packed", "exact", "alpha", None, 0.5, (64, 48), 8),
    (4, 8, "flipped", "exact", "alpha", 128, 0.5, (64, 48), 8),
    (4, 8, "wide rows", "exact", "luma", 90, 0.5, (32, 24), 16),
    (4, 8, "packed", "subpixel", "alpha", None, 0.5, (64, 48), 8),
    (4, 8, "column step", "subpixel", "luma", None, 0.3, (64, 48), 16),
    (2, 8, "packed", "subpixel", "alpha", None, 0.5, (48, 36), 8),
    (1, 16, "packed", "exact", "luma", None, 0.5, (64, 48), 8),
    (1, 16, "flipped", "subpixel", "luma", None, 0.5, (64, 48), 16),
    (3, 16, "wide rows", "subpixel", "luma", None, 0.5, (32, 24), 16),
    (4, 16, "packed", "subpixel", "alpha", None, 0.5, (64, 48), 16),
    (4, 16, "transposed", "subpixel", "luma", None, 0.5, (64, 48), 8),
    (4, 16, "packed", "exact", "alpha", None, 0.5, (64, 48), 16),
    (3, 16, "packed", "exact", "luma", 128, 0.5, (64, 48), 8),
]


@pytest.mark.parametrize("channels,depth,layout,mode,coverage,threshold,cutoff,size,levels", CASES,
                         ids=[f"{c[0]}ch-u{c[1]}-{c[2]}-{c[3]}-{c[4]}-t{c[5]}-c{c[6]}-{c[7][0]}x{c[7][1]}-d{c[8]}"
                              for c in CASES])
def test_the_tool_s_bytes(tmp_path, rng, channels, depth, layout, mode, coverage, threshold, cutoff, size, levels):
    picture = glyph(channels, depth, rng)
    expected = tool_field(tmp_path, picture, 4, size, tool_options(channels, mode, coverage, threshold, cutoff), levels)
    field = sdfgen.distance_field(laid_out(picture, layout), 4, size, mode=mode, coverage=coverage, threshold=threshold,
                                  cutoff=cutoff, depth=levels)
    assert field.dtype == (np.uint16 if levels == 16 else np.uint8)
    np.testing.assert_array_equal(field, expected)


@pytest.mark.parametrize("channels", [3, 4])
@pytest.mark.parametrize("mode", ["exact", "subpixel"])
def test_bgr_order_reads_as_the_rgb_picture(rng, channels, mode):
    picture = glyph(channels, 8, rng)
    order = [2, 1, 0, 3][:channels]
    rgb = sdfgen.distance_field(picture, 3, (32, 24), mode=mode, coverage="luma")
    for bgr in (np.ascontiguousarray(picture[:, :, order]), picture[:, :, order]):
        np.testing.assert_array_equal(sdfgen.distance_field(bgr, 3, (32, 24), mode=mode, coverage="luma",
                                                            channels="bgr"), rgb)


@pytest.mark.parametrize("levels", [8, 16])
def test_float_coverage_gives_the_tool_s_field_of_its_file(tmp_path, rng, levels):
    picture = glyph(4, 16, rng)
    write_png(tmp_path / "source.png", picture)
    for coverage in ("luma", "alpha"):
        values = sdfgen.load(tmp_path / "source.png", coverage=coverage)
        assert values.dtype == np.float32
        expected = tool_field(tmp_path, picture, 4, (40, 30), ["--subpixel", coverage], levels)
        for given in (values, values.astype(np.float64), np.asfortranarray(values), values[::-1].copy()[::-1]):
            field = sdfgen.distance_field(given, 4, (40, 30), mode="subpixel", depth=levels)
            np.testing.assert_array_equal(field, expected)


def test_bool_masks_are_black_and_white(tmp_path, rng):
    mask = rng.random((HEIGHT, WIDTH)) < 0.3
    grey = mask.astype(np.uint8) * 255
    for mode in ("exact", "subpixel"):
        options = ["--subpixel", "luma"] if mode == "subpixel" else []
        expected = tool_field(tmp_path, grey, 5, (64, 48), options)
        np.testing.assert_array_equal(sdfgen.distance_field(mask, 5, mode=mode), expected)


@pytest.mark.parametrize("mode", ["exact", "subpixel"])
@pytest.mark.parametrize("levels", [8, 16])
def test_out_is_filled_in_any_layout(rng, mode, levels):
    picture = glyph(3, 8, rng)
    dtype = np.uint16 if levels == 16 else np.uint8
    expected = sdfgen.distance_field(picture, 4, (32, 24), mode=mode, coverage="luma", depth=levels)
    wide = np.zeros((24, 40), dtype)
    for out in (np.zeros((24, 32), dtype), wide[:, 5:37], np.zeros((32, 24), dtype).T, np.zeros((24, 32), dtype)[::-1]):
        result = sdfgen.distance_field(picture, 4, (32, 24), mode=mode, coverage="luma", depth=levels, out=out)
        assert result is out
        np.testing.assert_array_equal(out, expected)
    assert not wide[:, :5].any() and not wide[:, 37:].any()


@pytest.mark.parametrize("mode", ["exact", "subpixel"])
def test_padding_is_a_border_of_outside_pixels(rng, mode):
    picture = glyph(1, 8, rng)
    # Source cells of 2 pixels a destination pixel: 3 pixels of padding are 6 of black.
    padded_source = np.pad(picture, 6)
    for levels in (8, 16):
        expected = sdfgen.distance_field(padded_source, 4, (38, 30), mode=mode, depth=levels)
        field = sdfgen.distance_field(picture, 4, (32, 24), mode=mode, padding=3, depth=levels)
        assert field.shape == (30, 38)
        np.testing.assert_array_equal(field, expected)


@pytest.mark.parametrize("mode", ["exact", "subpixel"])
def test_distances_are_the_levels_before_rounding(rng, mode):
    picture = glyph(1, 8, rng)
    d = sdfgen.distances(picture, 4, (32, 24), mode=mode)
    assert d.dtype == np.float32 and d.shape == (24, 32)
    field = sdfgen.distance_field(picture, 4, (32, 24), mode=mode, depth=16)
    # The spread is 8 source pixels; 16-bit levels are 32767.5 + 32767.5 d / spread, rounded.
    levels = np.clip(np.floor(32767.5 + 0.5 + 32767.5 * d.astype(np.float64) / 8.0), 0, 65535)
    np.testing.assert_array_equal(levels, field)
    if mode == "exact":
        assert np.all(np.abs(d) <= np.sqrt(64 + 1 / 8) + 1e-5)
        assert np.all((sdfgen.distances(picture, 4, mode=mode) > 0) == (picture > 0))
    out = np.zeros((24, 32), np.float32)
    assert sdfgen.distances(picture, 4, (32, 24), mode=mode, out=out) is out
    np.testing.assert_array_equal(out, d)


def test_byte_orders_other_than_the_machine_s_read_and_save_alike(tmp_path, rng):
    picture = glyph(4, 16, rng)
    swapped = picture.astype(picture.dtype.newbyteorder(">" if picture.dtype.byteorder != ">" else "<"))
    for mode in ("exact", "subpixel"):
        np.testing.assert_array_equal(sdfgen.distance_field(swapped, 4, mode=mode, depth=16),
                                      sdfgen.distance_field(picture, 4, mode=mode, depth=16))
    field = sdfgen.distance_field(picture, 4, depth=16)
    sdfgen.save(tmp_path / "swapped.png", field.astype(swapped.dtype))
    sdfgen.save(tmp_path / "field.png", field)
    assert (tmp_path / "swapped.png").read_bytes() == (tmp_path / "field.png").read_bytes()


@pytest.mark.parametrize("channels,mode,cells,size,padding,levels", [
    (1, "exact", None, (32, 24), 2, 8),
    (4, "exact", (32, 24), (32, 24), 0, 8),
    (3, "exact", (16, 16), (16, 12), 1, 16),
    (1, "subpixel", None, (64, 48), 3, 16),
    (4, "subpixel", (32, 16), (32, 24), 2, 8),
    (2, "subpixel", (16, 24), (32, 24), 0, 16),
])
def test_cells_and_padding_are_the_tool_s(tmp_path, rng, channels, mode, cells, size, padding, levels):
    picture = glyph(channels, 8, rng)
    options = ["--padding", padding]
    if cells is not None:
        options += ["--cells", f"{cells[0]}x{cells[1]}"]
    if mode == "subpixel":
        options += ["--subpixel", "alpha" if channels in (2, 4) else "luma"]
    expected = tool_field(tmp_path, picture, 3, size, options, levels)
    field = sdfgen.distance_field(picture, 3, size, mode=mode, cells=cells, padding=padding, depth=levels)
    np.testing.assert_array_equal(field, expected)


def cornered(channels, depth):
    """An anti-aliased square turned by 20 degrees and a notched bar, in white over black (alpha
    where there is alpha): corners of every kind, where the fits' models differ."""
    top = 65535 if depth == 16 else 255
    offsets = (np.arange(4) + 0.5) / 4
    ys = (np.arange(HEIGHT)[:, None] + offsets[None, :]).reshape(-1)[:, None]
    xs = (np.arange(WIDTH)[:, None] + offsets[None, :]).reshape(-1)[None, :]
    turn = np.radians(20)
    u = (xs - 20.3) * np.cos(turn) + (ys - 22.6) * np.sin(turn)
    v = (ys - 22.6) * np.cos(turn) - (xs - 20.3) * np.sin(turn)
    inside = (np.abs(u) < 11.2) & (np.abs(v) < 11.2)
    inside |= (xs > 40.4) & (xs < 58.7) & (ys > 8.3) & (ys < 40.6) & ~((xs > 46.2) & (ys > 18.5) & (ys < 30.1))
    grey = np.rint(inside.reshape(HEIGHT, 4, WIDTH, 4).mean(axis=(1, 3)) * top)
    dtype = np.uint16 if depth == 16 else np.uint8
    if channels == 1:
        return grey.astype(dtype)
    return np.stack([np.full_like(grey, top // 2)] * (channels - 1) + [grey], axis=2).astype(dtype)


@pytest.mark.parametrize("channels,depth,cutoff,padding,cells,size,levels", [
    (1, 8, 0.5, 0, None, (64, 48), 8),
    (1, 16, 0.25, 2, None, (32, 24), 16),
    (4, 8, 0.5, 3, None, (64, 48), 16),
    (2, 16, 0.7, 0, None, (40, 30), 8),
    (4, 8, 0.5, 1, (32, 24), (32, 24), 8),
])
@pytest.mark.parametrize("fit", ["edges", "corners"])
def test_the_closed_form_fits_give_the_tool_s_bytes(tmp_path, channels, depth, cutoff, padding, cells, size, levels, fit):
    picture = cornered(channels, depth)
    coverage = "luma" if channels == 1 else "alpha"
    options = ["--subpixel", coverage, "--fit", fit, "--cutoff", cutoff, "--padding", padding]
    if cells is not None:
        options += ["--cells", f"{cells[0]}x{cells[1]}"]
    expected = tool_field(tmp_path, picture, 4, size, options, levels)
    field = sdfgen.distance_field(picture, 4, size, mode="subpixel", coverage=coverage, fit=fit, cutoff=cutoff,
                                  padding=padding, cells=cells, depth=levels)
    np.testing.assert_array_equal(field, expected)


@pytest.mark.parametrize("levels", [8, 16])
def test_the_fits_differ_at_corners_alone(levels):
    picture = cornered(1, 8)
    full = sdfgen.distance_field(picture, 4, mode="subpixel", depth=levels)
    np.testing.assert_array_equal(sdfgen.distance_field(picture, 4, mode="subpixel", fit="full", depth=levels), full)
    for fit in ("edges", "corners"):
        other = sdfgen.distance_field(picture, 4, mode="subpixel", fit=fit, depth=levels)
        assert other.shape == full.shape and other.dtype == full.dtype
        assert np.count_nonzero(other != full) > 20, fit
        # A straight stretch of outline along the grid is one edge to every fit: the bar's left
        # side, far from its corners and the square's, is measured alike.
        np.testing.assert_array_equal(other[20:36, 37:43], full[20:36, 37:43])


@pytest.mark.parametrize("fit", ["full", "edges", "corners"])
def test_distances_are_the_levels_of_each_fit_before_rounding(fit):
    picture = cornered(1, 8)
    d = sdfgen.distances(picture, 4, (32, 24), mode="subpixel", fit=fit)
    field = sdfgen.distance_field(picture, 4, (32, 24), mode="subpixel", fit=fit, depth=16)
    levels = np.clip(np.floor(32767.5 + 0.5 + 32767.5 * d.astype(np.float64) / 8.0), 0, 65535)
    np.testing.assert_array_equal(levels, field)


@pytest.mark.parametrize("mode", ["exact", "subpixel"])
def test_arrays_of_one_row_repeated_are_copied_first(mode):
    row = np.clip(np.arange(64) * 9 - 200, 0, 255).astype(np.uint8)
    repeated = np.broadcast_to(row, (16, 64))
    assert repeated.strides[0] == 0
    np.testing.assert_array_equal(sdfgen.distance_field(repeated, 2, mode=mode),
                                  sdfgen.distance_field(np.ascontiguousarray(repeated), 2, mode=mode))
    coverage = np.broadcast_to(row.astype(np.float32) / 255, (16, 64))
    np.testing.assert_array_equal(sdfgen.distance_field(coverage, 2, mode="subpixel"),
                                  sdfgen.distance_field(np.ascontiguousarray(coverage), 2, mode="subpixel"))
