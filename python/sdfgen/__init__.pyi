"""Type stubs of the sdfgen package: signed distance fields of NumPy arrays."""

import os
from typing import Literal, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

_Path = Union[str, bytes, os.PathLike]

def distance_field(
    image: npt.ArrayLike,
    coefficient: float,
    size: Optional[Tuple[int, int]] = ...,
    *,
    mode: Literal["exact", "subpixel"] = ...,
    coverage: Literal["alpha", "luma"] = ...,
    threshold: Optional[int] = ...,
    fit: Optional[Literal["full", "edges", "corners"]] = ...,
    cutoff: float = ...,
    padding: int = ...,
    cells: Optional[Tuple[int, int]] = ...,
    depth: Literal[8, 16] = ...,
    threads: int = ...,
    channels: Literal["rgb", "bgr"] = ...,
    out: Optional[np.ndarray] = ...,
) -> np.ndarray:
    """The field as uint8 (depth 8) or uint16 (depth 16) levels, rows x columns."""

def distances(
    image: npt.ArrayLike,
    coefficient: float,
    size: Optional[Tuple[int, int]] = ...,
    *,
    mode: Literal["exact", "subpixel"] = ...,
    coverage: Literal["alpha", "luma"] = ...,
    threshold: Optional[int] = ...,
    fit: Optional[Literal["full", "edges", "corners"]] = ...,
    threads: int = ...,
    channels: Literal["rgb", "bgr"] = ...,
    out: Optional[npt.NDArray[np.float32]] = ...,
) -> npt.NDArray[np.float32]:
    """Signed distances in source pixels, positive inside, rows x columns of float32."""

def load(path: _Path, coverage: Optional[Literal["alpha", "luma"]] = ...) -> np.ndarray:
    """A PNG or BMP file: RGB or RGBA uint8, or float32 coverage."""

def save(path: _Path, field: npt.ArrayLike, *, threads: int = ...) -> None:
    """Saves a uint8 or uint16 field as PNG (or uint8 as BMP), atomically."""
