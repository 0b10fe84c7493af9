"""A recording as numpy sees it: its files' codes as one array-like,
volts, times, losses, chunks for passes over the whole run, and statistics
and envelopes answered from the summaries."""

from __future__ import annotations

from pathlib import Path
from typing import Iterator, Sequence

import numpy as np

from ._base import CHANNELS, Loss, RecordingError, SampleFile
from .codes import Codes
from .summary import mapped_summary
from .sums import Envelope, Stats, Sums, add_file_rows, make_stats

_VOLTS_ROWS = 1 << 20  # rows converted at once


class Recording:
    """A run (its index), or one sample file (with or without its sidecar).
    Made by `open_recording`."""

    def __init__(self, path: Path, kind: str, files: list[SampleFile], *,
                 metadata: dict | None, full_scale_volts: float, factors: np.ndarray,
                 period_us: float | None):
        self.path = path
        self.kind = kind  # "run", "sidecar" or "file" (a sample file without sidecar)
        self.files = files
        self.metadata = metadata
        self.full_scale_volts = float(full_scale_volts)
        self.factors = factors
        self.period_us = None if period_us is None else float(period_us)
        meta = metadata or {}
        self.version = meta.get("version")
        self.run_id = meta.get("run_id")
        self.state = meta.get("state")
        self.trigger_mode = meta.get("trigger_mode")
        self.settings = meta.get("settings")
        self.module_versions = meta.get("module_versions")
        self.program_version = meta.get("program_version")
        self.sample_rate_hz = None if self.period_us is None else 1e6 / self.period_us
        self.losses_after_last_file: list[Loss] = []

        parts = []
        row = 0
        self.losses: list[Loss] = []
        for f in files:
            if f.content == "codes":
                f.first_row = row
                parts.append(f._codes)
                row += f.cycles
            for loss_row, cycles in f.losses:
                at = None if f.first_row is None else f.first_row + loss_row
                self.losses.append(Loss(f.name, loss_row, at, cycles))
        self.codes = Codes(parts, [f.path for f in files if f.content == "codes"])
        self._summaries: dict[int, list | None] = {}
        self._mapped = [f for f in files if f.mapped]

    has_metadata = property(lambda self: self.metadata is not None,
                            doc="False for a sample file opened without its sidecar.")

    @property
    def cycles(self) -> int:
        """Rows in `codes`."""
        return len(self.codes)

    @property
    def text_files(self) -> list[SampleFile]:
        """Files holding volts as text: listed, not mapped."""
        return [f for f in self.files if not f.mapped]

    def __len__(self) -> int:
        return len(self.codes)

    def __repr__(self) -> str:
        return (f"<Recording {self.path.name}: {len(self.files)} files, {len(self)} cycles, "
                f"{len(self.losses)} losses>")

    def __enter__(self) -> "Recording":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def close(self) -> None:
        """Lets the maps go (arrays taken from them keep theirs)."""
        self.codes = Codes([])
        self._summaries = {}
        for f in self.files:
            f._codes = None
        self._mapped = []

    def _range(self, start, stop) -> tuple[int, int]:
        start, stop, _ = slice(start, stop).indices(len(self))
        return start, max(start, stop)

    def _channels(self, channels) -> list[int]:
        if channels is None:
            return list(range(CHANNELS))
        if isinstance(channels, (int, np.integer)):
            channels = [channels]
        chosen = [int(c) for c in channels]
        if not chosen or any(not 0 <= c < CHANNELS for c in chosen):
            raise ValueError(f"channels: numbers 0 (AN1) to {CHANNELS - 1} (AN8)")
        return chosen

    def volts(self, start: int | None = None, stop: int | None = None, *,
              channels: int | Sequence[int] | None = None) -> np.ndarray:
        """Rows start..stop-1 in volts, float32 (rows, channels), as the
        program computes them; `channels` picks some (0 for AN1; an integer
        gives a (rows,) array). Made file by file, a piece at a time."""
        single = isinstance(channels, (int, np.integer))
        chosen = self._channels(channels)
        start, stop = self._range(start, stop)
        scale = np.float32(self.full_scale_volts / 32768.0)
        factors = self.factors[chosen]
        out = np.empty((stop - start, len(chosen)), dtype=np.float32)
        piece = np.empty((_VOLTS_ROWS, len(chosen)), dtype=np.int16)
        for part, a, b, at in self.codes.pieces(start, stop):
            for lo in range(a, b, _VOLTS_ROWS):
                m = min(_VOLTS_ROWS, b - lo)
                self.codes.fill(part, lo, lo + m, chosen, piece[:m])
                target = out[at + lo - a:at + lo - a + m]
                np.multiply(piece[:m], scale, out=target, dtype=np.float32)
                target *= factors
        return out[:, 0] if single else out

    def chunks(self, rows: int = 1 << 20, start: int | None = None, stop: int | None = None, *,
               channels: int | Sequence[int] | None = None,
               volts: bool = False) -> Iterator[tuple[int, np.ndarray]]:
        """(first row, array) for rows start..stop-1, at most `rows` at a
        time and never across a file's end: codes (int16), or volts
        (float32) with `volts=True`, of all channels or those asked for.
        A pass over the whole run holds one chunk at a time."""
        if rows < 1:
            raise ValueError("rows: at least 1")
        start, stop = self._range(start, stop)
        single = isinstance(channels, (int, np.integer))
        chosen = self._channels(channels)
        cols = chosen[0] if single else chosen
        for part, a, b, at in self.codes.pieces(start, stop):
            for lo in range(a, b, rows):
                hi = min(b, lo + rows)
                first = start + at + lo - a
                if volts:
                    yield first, self.volts(first, first + hi - lo, channels=channels)
                else:
                    out = np.empty((hi - lo,) if single else (hi - lo, len(chosen)), np.int16)
                    self.codes.fill(part, lo, hi, cols, out)
                    yield first, out

    def _summary(self, part: int) -> list | None:
        if part not in self._summaries:
            f = self._mapped[part]
            self._summaries[part] = mapped_summary(f.path, f.cycles * 16) if f.cycles else None
        return self._summaries[part]

    def _sums(self, start: int, stop: int, min_max_only: bool) -> Sums:
        sums = Sums(min_max_only)
        for part, a, b, _ in self.codes.pieces(start, stop):
            add_file_rows(sums, self._summary(part), self.codes.parts[part], a, b)
        return sums

    def stats(self, start: int | None = None, stop: int | None = None, *,
              channels: Sequence[int] | None = None) -> Stats:
        """Per channel the exact minimum and maximum, sum and sum of squares
        of rows start..stop-1, with volts, mean, RMS and deviation as the
        program gives them, from the files' summaries (raw rows only at the
        edges; a file without a true summary is read)."""
        start, stop = self._range(start, stop)
        return make_stats(self._sums(start, stop, False), self._channels(channels),
                          self.full_scale_volts, self.factors)

    def envelope(self, columns: int, start: int | None = None, stop: int | None = None, *,
                 channels: Sequence[int] | None = None) -> Envelope:
        """The exact minimum and maximum of each of `columns` equal stretches
        of rows start..stop-1 (a stretch may be empty when there are fewer
        rows than columns: its minimum is then above its maximum)."""
        if columns < 1:
            raise ValueError("columns: at least 1")
        start, stop = self._range(start, stop)
        chosen = self._channels(channels)
        n = stop - start
        first = start + (np.arange(columns + 1, dtype=np.int64) * n) // columns
        lo = np.empty((columns, len(chosen)), np.int16)
        hi = np.empty((columns, len(chosen)), np.int16)
        for i in range(columns):
            sums = self._sums(int(first[i]), int(first[i + 1]), True)
            lo[i], hi[i] = sums.min[chosen], sums.max[chosen]
        scale = np.float32(self.full_scale_volts / 32768.0)
        a = (lo.astype(np.float32) * scale) * self.factors[chosen]
        b = (hi.astype(np.float32) * scale) * self.factors[chosen]
        lo_v, hi_v = np.minimum(a, b), np.maximum(a, b)
        return Envelope(first[:-1], np.diff(first), lo, hi, lo_v, hi_v)

    def cycle_indices(self, start: int | None = None, stop: int | None = None) -> np.ndarray:
        """Each row's index in its run (int64), lost cycles counted; a file
        without a run index counts from 0 at its first row."""
        start, stop = self._range(start, stop)
        pieces = []
        for f in self._mapped:
            lo, hi = max(start, f.first_row), min(stop, f.first_row + f.cycles)
            if lo >= hi:
                continue
            rows = np.arange(lo - f.first_row, hi - f.first_row, dtype=np.int64)
            first = f.first_cycle_index
            if first is None:
                if self.kind == "run":
                    raise RecordingError(
                        f"{self.path.name}: the file {f.name} has no first_cycle_index")
                first = 0
            indices = first + rows
            if f.losses:
                loss_rows = np.array([r for r, _ in f.losses], dtype=np.int64)
                lost_before = np.concatenate(
                    ([0], np.cumsum([c for _, c in f.losses], dtype=np.int64)))
                indices += lost_before[np.searchsorted(loss_rows, rows, side="right")]
            pieces.append(indices)
        return np.concatenate(pieces) if pieces else np.zeros(0, dtype=np.int64)

    def _period(self, what: str) -> float:
        if self.period_us is not None:
            return self.period_us
        if self.has_metadata:
            raise RecordingError(f"{self.path.name}: no period (trigger mode "
                                 f"{self.trigger_mode}): {what} are known in the Period mode only")
        raise RecordingError(f"{self.path.name}: no period: open it with period_us=... for {what}")

    def seconds(self, start: int | None = None, stop: int | None = None) -> np.ndarray:
        """float64 seconds of rows start..stop-1 since the run's first cycle
        (Period mode)."""
        period = self._period("times")
        return self.cycle_indices(start, stop).astype(np.float64) * period / 1e6

    def utc(self, start: int | None = None, stop: int | None = None) -> np.ndarray:
        """UTC times (datetime64[us]) of rows start..stop-1 (Period mode)."""
        period = self._period("UTC times")
        start, stop = self._range(start, stop)
        pieces = []
        for f in self._mapped:
            lo, hi = max(start, f.first_row), min(stop, f.first_row + f.cycles)
            if lo >= hi:
                continue
            if f.first_cycle_utc is None or f.time_source not in (None, "fifo_start_plus_index"):
                raise RecordingError(
                    f"{f.name}: its first cycle's UTC time is not the FIFO's start plus its "
                    f"index (time source {f.time_source or 'none'}): no UTC time per row")
            offset = self.cycle_indices(lo, hi) - (f.first_cycle_index or 0)
            approximate = offset * period
            if np.any(np.abs(approximate) >= 2.0**62):
                raise RecordingError(f"{f.name}: its rows' times are beyond any date")
            if float(period).is_integer():
                micros = offset * np.int64(period)  # exact
            else:
                micros = np.rint(approximate).astype(np.int64)
            pieces.append(f.first_cycle_utc + micros.astype("timedelta64[us]"))
        return np.concatenate(pieces) if pieces else np.zeros(0, dtype="datetime64[us]")


