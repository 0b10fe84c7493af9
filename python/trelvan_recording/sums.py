"""Exact minimum, maximum, sum and sum of squares of any rows of a sample
file, from its summary: the coarsest blocks that lie inside the rows, finer
ones towards their edges, and raw rows only inside the edge blocks of level
0 (a file without a true summary is read in pieces). The statistics and the
envelope of a recording are made of these, as the program makes them."""

from __future__ import annotations

import math
from dataclasses import dataclass

import numpy as np

from ._base import CHANNELS
from .summary import SUMMARY_BASE_CYCLES, SUMMARY_LEVEL_FACTOR

_RAW_PIECE = 1 << 20  # rows read at once where no summary answers


class Sums:
    """Per channel: minimum and maximum code, and (unless `min_max_only`)
    the exact sum and sum of squares as Python integers."""

    def __init__(self, min_max_only: bool = False):
        self.min_max_only = min_max_only
        self.min = np.full(CHANNELS, 32767, dtype=np.int64)
        self.max = np.full(CHANNELS, -32768, dtype=np.int64)
        self.sum = [0] * CHANNELS
        self.squares = [0] * CHANNELS
        self.rows = 0

    def add_rows(self, codes: np.ndarray) -> None:
        if len(codes) == 0:
            return
        np.minimum(self.min, codes.min(axis=0), out=self.min)
        np.maximum(self.max, codes.max(axis=0), out=self.max)
        if not self.min_max_only:
            wide = codes.astype(np.int64)
            self._add(wide.sum(axis=0), (wide * wide).sum(axis=0))

    def add_blocks(self, blocks: np.ndarray) -> None:
        if len(blocks) == 0:
            return
        np.minimum(self.min, blocks["min"].min(axis=0), out=self.min)
        np.maximum(self.max, blocks["max"].max(axis=0), out=self.max)
        if not self.min_max_only:
            self._add(blocks["sum"].sum(axis=0), blocks["sum_squares"].sum(axis=0, dtype=np.uint64))

    def _add(self, sums, squares) -> None:
        self.sum = [a + int(b) for a, b in zip(self.sum, sums.tolist())]
        self.squares = [a + int(b) for a, b in zip(self.squares, squares.tolist())]


def add_file_rows(sums: Sums, levels: list[np.ndarray] | None, codes: np.ndarray, a: int, b: int) -> None:
    """Adds rows [a, b) of one file (its `codes`, its summary's `levels`,
    None without one) into `sums`."""
    if a >= b:
        return
    sums.rows += b - a
    if levels is None:
        for lo in range(a, b, _RAW_PIECE):
            sums.add_rows(np.asarray(codes[lo:min(b, lo + _RAW_PIECE)]))
        return
    n = len(codes)
    block = SUMMARY_BASE_CYCLES
    lo = -(-a // block) * block
    hi = b if b == n else b // block * block
    if lo >= hi:
        sums.add_rows(np.asarray(codes[a:b]))
        return
    sums.add_rows(np.asarray(codes[a:lo]))
    sums.add_rows(np.asarray(codes[hi:b]))
    # [lo, hi) is whole blocks of `level`; the last block of a level may be
    # short, and then ends at the file's end.
    for level, blocks in enumerate(levels):
        above = block * SUMMARY_LEVEL_FACTOR
        if level + 1 < len(levels):
            lo2 = -(-lo // above) * above
            hi2 = hi if hi == n else hi // above * above
            if lo2 < hi2:
                sums.add_blocks(blocks[lo // block:lo2 // block])
                sums.add_blocks(blocks[-(-hi2 // block):-(-hi // block)])
                lo, hi, block = lo2, hi2, above
                continue
        sums.add_blocks(blocks[lo // block:-(-hi // block)])
        return


def _volts_per_code(full_scale_volts: float, factor: np.float32) -> float:
    return float(np.float32(full_scale_volts) * np.float32(1.0 / 32768.0)) * float(factor)


def code_volts(code: int, full_scale_volts: float, factor: np.float32) -> float:
    """A code in volts, every step rounded to float32 as the program does."""
    return float((np.float32(code) * np.float32(np.float32(full_scale_volts) * np.float32(1.0 / 32768.0)))
                 * np.float32(factor))


@dataclass(frozen=True)
class ChannelStats:
    """One channel's statistics over some rows: codes exact, volts as the
    program computes them (mean, RMS and deviation from the exact sums)."""

    channel: int  # 0 for AN1
    min_code: int
    max_code: int
    sum: int
    sum_squares: int
    min_volts: float
    max_volts: float
    peak_to_peak_volts: float
    mean_volts: float
    rms_volts: float
    deviation_volts: float


@dataclass(frozen=True)
class Stats:
    rows: int
    channels: list  # of ChannelStats, in the order asked for; empty without rows


def make_stats(sums: Sums, channels: list[int], full_scale_volts: float, factors: np.ndarray) -> Stats:
    n = sums.rows
    if n == 0:
        return Stats(0, [])
    result = []
    for c in channels:
        lo, hi = int(sums.min[c]), int(sums.max[c])
        total, squares = sums.sum[c], sums.squares[c]
        k = _volts_per_code(full_scale_volts, factors[c])
        v1, v2 = code_volts(lo, full_scale_volts, factors[c]), code_volts(hi, full_scale_volts, factors[c])
        spread = squares * n - total * total
        result.append(ChannelStats(
            channel=c, min_code=lo, max_code=hi, sum=total, sum_squares=squares,
            min_volts=min(v1, v2), max_volts=max(v1, v2), peak_to_peak_volts=max(v1, v2) - min(v1, v2),
            mean_volts=float(total) / n * k, rms_volts=math.sqrt(float(squares) / n) * abs(k),
            deviation_volts=math.sqrt(float(spread)) / n * abs(k)))
    return Stats(n, result)


@dataclass(frozen=True)
class Envelope:
    """Per column (rows `first[i]` .. `first[i] + rows[i] - 1`) and asked
    channel the exact minimum and maximum code and volts."""

    first: np.ndarray      # int64 (columns,)
    rows: np.ndarray       # int64 (columns,)
    min_codes: np.ndarray  # int16 (columns, channels)
    max_codes: np.ndarray
    min_volts: np.ndarray  # float32 (columns, channels)
    max_volts: np.ndarray
