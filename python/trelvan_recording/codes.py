"""The codes of a recording's files as one (cycles, 8) int16 array-like,
selected file by file: rows and channels are picked from each file in turn
(large stretches read in pieces through a small buffer), so a selection
costs its own size, never the whole recording's."""

from __future__ import annotations

from pathlib import Path
from typing import Iterator, Sequence

import numpy as np

from ._base import BYTES_PER_CYCLE, CHANNELS, CODE_DTYPE, RecordingError

# Stretches of fewer rows than this are taken from the file's map; longer
# ones are read through a buffer of _BUFFER_ROWS rows.
_MAPPED_ROWS = 1 << 15
_BUFFER_ROWS = 1 << 16


def _all_channels(cols) -> bool:
    return isinstance(cols, slice) and cols.indices(CHANNELS) == (0, CHANNELS, 1)


class Codes:
    """The codes of several files as one (cycles, 8) int16 array-like.

    ``codes[i]`` is a row, ``codes[a:b]`` (any step) rows across file
    boundaries, ``codes[rows, channels]`` picks channels too (``codes[:, 0]``
    is AN1 of every row), ``codes[[i, j, k]]`` rows by index. Rows within
    one file come back as a view of its memory map; rows from several files
    are copied, file by file, into a new array of the selection's size.
    ``numpy.asarray(codes)`` copies everything."""

    def __init__(self, parts: Sequence[np.ndarray], paths: Sequence[Path | None] | None = None):
        self.parts = list(parts)
        if paths is None:
            paths = [getattr(p, "filename", None) for p in self.parts]
        self._paths = [None if p is None else Path(p) for p in paths]
        self._starts = np.zeros(len(self.parts) + 1, dtype=np.int64)
        np.cumsum([len(p) for p in self.parts], out=self._starts[1:])

    @property
    def shape(self) -> tuple[int, int]:
        return (len(self), CHANNELS)

    dtype = CODE_DTYPE
    ndim = 2

    def __len__(self) -> int:
        return int(self._starts[-1])

    def __repr__(self) -> str:
        return f"<Codes {len(self)} x {CHANNELS} int16 in {len(self.parts)} files>"

    def __array__(self, dtype=None, copy=None):
        rows = self[:]
        return rows if dtype is None else rows.astype(dtype)

    def __getitem__(self, key):
        rows, cols = key, slice(None)
        if isinstance(key, tuple):
            if len(key) > 2:
                raise IndexError("too many indices: codes have rows and channels")
            rows = key[0] if key else slice(None)
            cols = key[1] if len(key) == 2 else slice(None)
        # The shape a row takes (and an IndexError for channels that are not there).
        row_shape = np.zeros((1, CHANNELS), CODE_DTYPE)[:, cols].shape[1:]
        if isinstance(rows, (int, np.integer)) and not isinstance(rows, (bool, np.bool_)):
            n = len(self)
            i = int(rows) + n if rows < 0 else int(rows)
            if not 0 <= i < n:
                raise IndexError(f"row {int(rows)} is outside the {n} rows")
            part = int(np.searchsorted(self._starts, i, side="right")) - 1
            return np.asarray(self.parts[part][i - self._starts[part]])[cols]
        if isinstance(rows, slice):
            start, stop, step = rows.indices(len(self))
            if step == 1:
                return self._rows(start, max(start, stop), cols, row_shape)
            return self._take(np.arange(start, stop, step, dtype=np.int64), cols, row_shape)
        if isinstance(rows, (list, np.ndarray)):
            if isinstance(cols, (list, np.ndarray)):
                raise IndexError("rows picked by a list take channels as a number or a slice")
            index = np.asarray(rows)
            if index.dtype == bool:
                if index.shape != (len(self),):
                    raise IndexError(f"a row mask of {index.shape} for {len(self)} rows")
                index = np.flatnonzero(index)
            if index.ndim != 1 or (index.size and index.dtype.kind not in "iu"):
                raise IndexError("rows are picked by a list of row numbers")
            index = index.astype(np.int64)
            n = len(self)
            index = np.where(index < 0, index + n, index)
            if index.size and (index.min() < 0 or index.max() >= n):
                raise IndexError(f"a row outside the {n} rows")
            return self._take(index, cols, row_shape)
        raise TypeError(f"codes take an integer, a slice or a list of rows, not {type(rows).__name__}")

    def pieces(self, start: int, stop: int) -> Iterator[tuple[int, int, int, int]]:
        """(part, first, end, at) for each file holding rows of
        [start, stop): its rows first..end-1 are rows at.. of the stretch."""
        first = max(0, int(np.searchsorted(self._starts, start, side="right")) - 1)
        for part in range(first, len(self.parts)):
            lo, hi = int(self._starts[part]), int(self._starts[part + 1])
            if lo >= stop:
                break
            if hi <= start or hi == lo:
                continue
            a, b = max(start, lo), min(stop, hi)
            yield part, a - lo, b - lo, a - start

    def _rows(self, start: int, stop: int, cols, row_shape) -> np.ndarray:
        pieces = list(self.pieces(start, stop))
        if len(pieces) == 1:
            part, a, b, _ = pieces[0]
            return np.asarray(self.parts[part][a:b])[:, cols]
        out = np.empty((stop - start,) + row_shape, dtype=CODE_DTYPE)
        for part, a, b, at in pieces:
            self.fill(part, a, b, cols, out[at:at + b - a])
        return out

    def fill(self, part: int, a: int, b: int, cols, out: np.ndarray) -> None:
        """Rows a..b-1 of file `part`, channels `cols`, into `out`."""
        path = self._paths[part]
        if b - a < _MAPPED_ROWS or path is None:
            out[...] = self.parts[part][a:b][:, cols]
            return
        try:
            with open(path, "rb", buffering=0) as f:
                f.seek(a * BYTES_PER_CYCLE)
                if _all_channels(cols) and out.flags.c_contiguous:
                    _read_into(f, memoryview(out).cast("B"), path)
                    return
                buffer = np.empty((_BUFFER_ROWS, CHANNELS), dtype=CODE_DTYPE)
                for lo in range(0, b - a, _BUFFER_ROWS):
                    m = min(_BUFFER_ROWS, b - a - lo)
                    _read_into(f, memoryview(buffer[:m]).cast("B"), path)
                    out[lo:lo + m] = buffer[:m][:, cols]
        except OSError as error:
            raise RecordingError(f"{path.name}: cannot be read ({error})") from error

    def _take(self, rows: np.ndarray, cols, row_shape) -> np.ndarray:
        out = np.empty((len(rows),) + row_shape, dtype=CODE_DTYPE)
        parts = np.searchsorted(self._starts, rows, side="right") - 1
        for part in np.unique(parts):
            chosen = parts == part
            out[chosen] = self.parts[part][rows[chosen] - self._starts[part]][:, cols]
        return out


def _read_into(f, view: memoryview, path: Path) -> None:
    done = 0
    while done < len(view):
        got = f.readinto(view[done:])
        if not got:
            raise RecordingError(f"{path.name}: shorter than when it was opened")
        done += got


def map_codes(path: Path, listed_in: str, cycles: int | None) -> np.ndarray:
    try:
        size = path.stat().st_size
    except FileNotFoundError as error:
        raise RecordingError(f"{listed_in}: its sample file {path.name} is missing") from error
    except OSError as error:
        raise RecordingError(f"{path.name}: cannot be read ({error})") from error
    if size % BYTES_PER_CYCLE:
        raise RecordingError(
            f"{path.name}: {size} bytes is not a whole number of {BYTES_PER_CYCLE}-byte cycles")
    if cycles is not None and size != cycles * BYTES_PER_CYCLE:
        raise RecordingError(
            f"{path.name}: {size} bytes, but {listed_in} says {cycles} cycles "
            f"({cycles * BYTES_PER_CYCLE} bytes)")
    if size == 0:
        return np.zeros((0, CHANNELS), dtype=CODE_DTYPE)
    try:
        return np.memmap(path, dtype=CODE_DTYPE, mode="r", shape=(size // BYTES_PER_CYCLE, CHANNELS))
    except (OSError, ValueError) as error:
        raise RecordingError(f"{path.name}: cannot be mapped ({error})") from error


