"""Reading Trelvan's recordings with numpy.

Trelvan writes headerless ``.bin`` sample files (cycles of eight int16
little-endian codes, AN1..AN8), a sidecar ``<file>.json`` beside each sample
file, and a run index ``<start>.recording.json`` per run (docs/recordings.md
describes both, key by key). This module opens any of the three::

    import trelvan_recording as tr
    rec = tr.open_recording("2026-12-11 14-30-00.recording.json")  # or x.bin, x.bin.json
    volts = rec.volts(0, 1_000_000)  # float32 (rows, 8), the program's own values

What a recording gives:

- ``rec.files``: the sample files in order (`SampleFile`: name, path, cycles,
  first_cycle_index, first_cycle_utc, losses, where its rows begin).
- ``rec.codes``: the codes of all files as one array-like of shape
  (cycles, 8), int16, without copying: each file is memory-mapped, and
  ``rec.codes[a:b]`` returns the rows a..b-1 across file boundaries (a view
  of the file when they lie in one file). ``rec.codes.parts`` are the
  per-file maps.
- ``rec.volts(start, stop)``: float32 volts exactly as the sidecar's
  ``conversion`` says: float32(float32(code) * float32(full_scale_volts /
  32768)) * float32(factor), every step rounded to float32.
- ``rec.seconds(start, stop)``: float64 seconds since the run's first cycle
  (Period mode), lost cycles counted: a row's index in its run is its file's
  ``first_cycle_index`` + its row + the ``cycles`` of every loss of the file
  at or before the row. ``rec.cycle_indices(start, stop)`` gives those
  indices.
- ``rec.utc(start, stop)``: numpy datetime64[us] UTC times (Period mode):
  the file's ``first_cycle_utc`` plus (index - ``first_cycle_index``) x
  ``period_us``.
- ``rec.losses``: every loss inside the files' rows (`Loss`: file, row,
  global_row, cycles); ``rec.losses_after_last_file`` those a run index lists
  after its last file's last row.
- Metadata: ``full_scale_volts``, ``factors``, ``period_us``,
  ``sample_rate_hz``, ``trigger_mode``, ``run_id``, ``settings``,
  ``module_versions``, ``program_version``, ``state`` (run index), and
  ``metadata``, the JSON object itself.

Summaries: ``read_summary("x.bin.summary")`` reads a summary file (per
block of 512 x 8**level cycles each channel's min, max, sum and sum of
squares) and checks its checksum; ``data_fingerprint("x.bin")`` is what its
``fingerprint`` must be for the file beside it.

A ``.bin`` without a sidecar opens with the conversion and period given as
arguments (by default +/-10 V, all factors 1, no period); ``has_metadata`` is
then False. Arguments given for a file with a sidecar, or for a run, replace
the values it holds. A ``.txt`` sample file (volts as text) is listed in
``files`` with its sidecar's facts but is not mapped: its rows are not in
``codes`` (read it with numpy.loadtxt).

Unknown keys are ignored. A ``version`` above the one this module knows is
read as far as it goes, with a `RecordingWarning`. A broken or invalid JSON
file, a missing or ill-typed key, a sample file that is missing, not a whole
number of cycles or not the size its metadata says raise `RecordingError` (a
ValueError) naming the file.
"""

from __future__ import annotations

import json
import math
import os
import re
import warnings
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Sequence

import numpy as np

__all__ = [
    "CHANNELS",
    "BYTES_PER_CYCLE",
    "Codes",
    "Loss",
    "Recording",
    "RecordingError",
    "RecordingWarning",
    "SampleFile",
    "Summary",
    "data_fingerprint",
    "open_recording",
    "read_summary",
]

CHANNELS = 8
BYTES_PER_CYCLE = 16
SAMPLE_FILE_FORMAT = "trelvan-sample-file"
RUN_INDEX_FORMAT = "trelvan-recording"
KNOWN_VERSION = 1
_CODE_DTYPE = np.dtype("<i2")


class RecordingError(ValueError):
    """A recording that cannot be read as docs/recordings.md describes it."""


class RecordingWarning(UserWarning):
    """A recording read with care: e.g. written by a newer format version."""


@dataclass(frozen=True)
class Loss:
    """Cycles the module dropped before row `row` of `file` (the row of the
    first cycle stored after the gap). `global_row` is that row in the whole
    recording (len(codes) when the gap closes the last file; None in a text
    file, whose rows are not mapped)."""

    file: str
    row: int
    global_row: int | None
    cycles: int


@dataclass
class SampleFile:
    """One sample file of a recording."""

    name: str
    path: Path
    content: str  # "codes" (.bin) or "volts_text" (.txt)
    cycles: int
    sequence: int | None = None
    first_cycle_index: int | None = None
    first_cycle_utc: np.datetime64 | None = None
    time_source: str | None = None  # sidecars only
    losses: list[tuple[int, int]] = field(default_factory=list)  # (row, cycles), by row
    first_row: int | None = None  # its row 0 in `codes`; None when not mapped
    _codes: np.ndarray | None = field(default=None, repr=False, compare=False)

    @property
    def mapped(self) -> bool:
        return self.first_row is not None


# --- JSON -----------------------------------------------------------------------

_MISSING = object()
_UTC_TEXT = re.compile(r"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d{1,6})?)Z")


def _reject_constant(name: str) -> Any:
    raise ValueError(f"{name} is not a JSON number")


def _load_json(path: Path) -> dict:
    try:
        data = path.read_bytes()
    except FileNotFoundError:
        raise
    except OSError as error:
        raise RecordingError(f"{path.name}: cannot be read ({error})") from error
    try:
        document = json.loads(data.decode("utf-8"), parse_constant=_reject_constant)
    except (UnicodeDecodeError, ValueError, RecursionError) as error:
        raise RecordingError(f"{path.name}: not valid JSON ({error})") from error
    if not isinstance(document, dict):
        raise RecordingError(f"{path.name}: not a JSON object")
    return document


class _Keys:
    """Typed access to one JSON object, every fault a RecordingError naming
    the file (and the object's place in it)."""

    def __init__(self, obj: Any, file: str, where: str = ""):
        self.file = file
        self.where = where
        if not isinstance(obj, dict):
            self._fail(f"{where or 'the document'} is not an object")
        self.obj = obj

    def _fail(self, message: str):
        raise RecordingError(f"{self.file}: {message}")

    def _name(self, key: str) -> str:
        return f"{self.where}.{key}" if self.where else key

    def _get(self, key: str, required: bool) -> Any:
        value = self.obj.get(key, _MISSING)
        if value is _MISSING and required:
            self._fail(f"the key '{self._name(key)}' is missing")
        return value

    def _typed(self, key, required, nullable, check, what):
        value = self._get(key, required)
        if value is _MISSING:
            return None
        if value is None:
            if nullable:
                return None
            self._fail(f"'{self._name(key)}' is null, not {what}")
        if not check(value):
            self._fail(f"'{self._name(key)}' is {json.dumps(value)[:40]}, not {what}")
        return value

    def integer(self, key, *, required=True, nullable=False, minimum=0) -> int | None:
        return self._typed(key, required, nullable,
                           lambda v: type(v) is int and minimum <= v < 2**62,
                           f"an integer >= {minimum}")

    def number(self, key, *, required=True, nullable=False, positive=False) -> float | None:
        def ok(v):
            return (type(v) in (int, float) and math.isfinite(v)
                    and (v > 0 or not positive))
        return self._typed(key, required, nullable, ok,
                           "a positive number" if positive else "a number")

    def text(self, key, *, required=True, nullable=False) -> str | None:
        return self._typed(key, required, nullable, lambda v: isinstance(v, str), "a string")

    def array(self, key, *, required=True, nullable=False) -> list | None:
        return self._typed(key, required, nullable, lambda v: isinstance(v, list), "an array")

    def file_name(self, key) -> str:
        name = self.text(key)
        if not name or name in (".", "..") or os.path.basename(name) != name or "\0" in name:
            self._fail(f"'{self._name(key)}' is {name!r}, not a file name")
        return name

    def mapping(self, key, *, required=True) -> dict | None:
        return self._typed(key, required, False, lambda v: isinstance(v, dict), "an object")

    def utc(self, key, *, required=True, nullable=True) -> np.datetime64 | None:
        text = self.text(key, required=required, nullable=nullable)
        if text is None:
            return None
        match = _UTC_TEXT.fullmatch(text)
        try:
            if match is None:
                raise ValueError(text)
            return np.datetime64(match.group(1), "us")
        except ValueError:
            self._fail(f"'{self._name(key)}' is {text!r}, not an ISO 8601 UTC time "
                       "ending in Z")

    def factors(self, key="factors") -> np.ndarray:
        values = self.array(key)
        if len(values) != CHANNELS or not all(
                type(v) in (int, float) and math.isfinite(v) for v in values):
            self._fail(f"'{self._name(key)}' is not an array of {CHANNELS} numbers")
        with np.errstate(over="ignore"):
            factors = np.array(values, dtype=np.float32)
        if not np.all(np.isfinite(factors)):
            self._fail(f"'{self._name(key)}' holds a number beyond float32's range")
        return factors

    def losses(self, key: str, cycles: int | None) -> list[tuple[int, int]]:
        """(row, cycles) pairs by row; rows within 0..cycles when given."""
        result = []
        for i, item in enumerate(self.array(key)):
            loss = _Keys(item, self.file, f"{self._name(key)}[{i}]")
            row = loss.integer("row")
            lost = loss.integer("cycles")
            if cycles is not None and row > cycles:
                self._fail(f"'{loss.where}.row' is {row}, beyond the file's {cycles} cycles")
            result.append((row, lost))
        result.sort(key=lambda pair: pair[0])
        return result

    def header(self, expected_format: str) -> int:
        found = self.text("format")
        if found != expected_format:
            self._fail(f"'format' is {found!r}, not {expected_format!r}")
        version = self.integer("version", minimum=1)
        if version > KNOWN_VERSION:
            warnings.warn(
                f"{self.file}: format version {version} is newer than this reader's "
                f"{KNOWN_VERSION}; reading the keys it knows",
                RecordingWarning, stacklevel=4)
        return version


# --- Codes across files -----------------------------------------------------------

class Codes:
    """The codes of several files as one (cycles, 8) int16 array-like.

    ``codes[i]`` is a row, ``codes[a:b]`` (any step) rows across file
    boundaries, ``codes[rows, channels]`` picks channels too. Rows within one
    file come back as a view of its memory map; rows from several files are
    joined into a new array. ``numpy.asarray(codes)`` copies everything."""

    def __init__(self, parts: Sequence[np.ndarray]):
        self.parts = list(parts)
        self._starts = np.zeros(len(self.parts) + 1, dtype=np.int64)
        np.cumsum([len(p) for p in self.parts], out=self._starts[1:])

    @property
    def shape(self) -> tuple[int, int]:
        return (len(self), CHANNELS)

    dtype = _CODE_DTYPE
    ndim = 2

    def __len__(self) -> int:
        return int(self._starts[-1])

    def __repr__(self) -> str:
        return f"<Codes {len(self)} x {CHANNELS} int16 in {len(self.parts)} files>"

    def __array__(self, dtype=None, copy=None):
        rows = self[:]
        return rows if dtype is None else rows.astype(dtype)

    def __getitem__(self, key):
        if isinstance(key, tuple):
            if len(key) == 0:
                return self[:]
            if len(key) > 2:
                raise IndexError("too many indices: codes have rows and channels")
            rows = self[key[0]]
            if len(key) == 1:
                return rows
            return rows[key[1]] if rows.ndim == 1 else rows[:, key[1]]
        if isinstance(key, (int, np.integer)) and not isinstance(key, (bool, np.bool_)):
            n = len(self)
            i = int(key) + n if key < 0 else int(key)
            if not 0 <= i < n:
                raise IndexError(f"row {int(key)} is outside the {n} rows")
            part = int(np.searchsorted(self._starts, i, side="right")) - 1
            return np.asarray(self.parts[part][i - self._starts[part]])
        if isinstance(key, slice):
            start, stop, step = key.indices(len(self))
            if step == 1:
                return self._rows(start, stop)
            return self._take(np.arange(start, stop, step, dtype=np.int64))
        raise TypeError(f"codes take an integer or a slice of rows, not {type(key).__name__}")

    def _rows(self, start: int, stop: int) -> np.ndarray:
        pieces = []
        for part, array in enumerate(self.parts):
            lo, hi = self._starts[part], self._starts[part + 1]
            if hi <= start or lo >= stop or hi == lo:
                continue
            pieces.append(array[max(start, lo) - lo:min(stop, hi) - lo])
        if not pieces:
            return np.zeros((0, CHANNELS), dtype=_CODE_DTYPE)
        if len(pieces) == 1:
            return np.asarray(pieces[0])
        return np.concatenate(pieces)

    def _take(self, rows: np.ndarray) -> np.ndarray:
        out = np.empty((len(rows), CHANNELS), dtype=_CODE_DTYPE)
        parts = np.searchsorted(self._starts, rows, side="right") - 1
        for part in np.unique(parts):
            chosen = parts == part
            out[chosen] = self.parts[part][rows[chosen] - self._starts[part]]
        return out


def _map_codes(path: Path, listed_in: str, cycles: int | None) -> np.ndarray:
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
        return np.zeros((0, CHANNELS), dtype=_CODE_DTYPE)
    try:
        return np.memmap(path, dtype=_CODE_DTYPE, mode="r", shape=(size // BYTES_PER_CYCLE, CHANNELS))
    except (OSError, ValueError) as error:
        raise RecordingError(f"{path.name}: cannot be mapped ({error})") from error


# --- Recordings ----------------------------------------------------------------------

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
        self.codes = Codes(parts)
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
        for f in self.files:
            f._codes = None
        self._mapped = []

    def _range(self, start, stop) -> tuple[int, int]:
        start, stop, _ = slice(start, stop).indices(len(self))
        return start, max(start, stop)

    def volts(self, start: int | None = None, stop: int | None = None) -> np.ndarray:
        """Rows start..stop-1 in volts, float32 (rows, 8), as the program
        computes them."""
        codes = self.codes[start:stop]
        scale = np.float32(self.full_scale_volts / 32768.0)
        return (codes.astype(np.float32) * scale) * self.factors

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


def _conversion(keys: _Keys, full_scale_volts, factors):
    if full_scale_volts is None:
        full_scale_volts = keys.number("full_scale_volts", positive=True)
    factors = keys.factors() if factors is None else _factor_argument(factors)
    return full_scale_volts, factors


def _factor_argument(factors) -> np.ndarray:
    array = np.asarray(factors, dtype=np.float32).reshape(-1)
    if array.shape != (CHANNELS,):
        raise ValueError(f"factors: {CHANNELS} numbers, AN1..AN8")
    return array


def _check_layout(keys: _Keys) -> None:
    layout = _Keys(keys.mapping("layout"), keys.file, "layout")
    expected = {"sample_type": "int16le", "channels": CHANNELS,
                "interleaved": True, "bytes_per_cycle": BYTES_PER_CYCLE}
    for key, value in expected.items():
        found = layout._get(key, True)
        if found != value or type(found) is not type(value):
            keys._fail(f"'layout.{key}' is {json.dumps(found)}, this reader knows {json.dumps(value)}")


def _open_sidecar(path: Path, document: dict, sample: Path | None, *, full_scale_volts,
                  factors, period_us) -> Recording:
    keys = _Keys(document, path.name)
    keys.header(SAMPLE_FILE_FORMAT)
    name = keys.file_name("file")
    content = keys.text("content")
    cycles = keys.integer("cycles")
    size = keys.integer("bytes")
    full_scale_volts, factors = _conversion(keys, full_scale_volts, factors)
    keys.text("trigger_mode")
    if period_us is None:
        period_us = keys.number("period_us", nullable=True, positive=True)
    first_index = keys.integer("first_cycle_index", nullable=True)
    first_utc = keys.utc("first_cycle_utc")
    time_source = keys.text("first_cycle_time_source")
    losses = keys.losses("losses", cycles)
    sequence = keys.integer("sequence", nullable=True, minimum=1)
    keys.text("run_id", nullable=True)

    if sample is None:
        # The sidecar's own name first (a renamed pair still opens), then
        # the name it holds.
        own = path.name[:-len(".json")] if path.name.endswith(".json") else ""
        sample = path.with_name(own) if own else None
        if sample is None or not sample.exists():
            sample = path.with_name(name)
    file = SampleFile(name=sample.name, path=sample, content=content, cycles=cycles,
                      sequence=sequence, first_cycle_index=first_index,
                      first_cycle_utc=first_utc, time_source=time_source, losses=losses)
    if content == "codes":
        _check_layout(keys)
        if size != cycles * BYTES_PER_CYCLE:
            keys._fail(f"'bytes' is {size}, not {cycles} cycles x {BYTES_PER_CYCLE}")
        file._codes = _map_codes(sample, path.name, cycles)
    elif content == "volts_text":
        file._codes = None
    else:
        keys._fail(f"'content' is {content!r}, neither 'codes' nor 'volts_text'")
    return Recording(path, "sidecar", [file], metadata=document,
                     full_scale_volts=full_scale_volts, factors=factors, period_us=period_us)


def _open_run(path: Path, document: dict, *, full_scale_volts, factors,
              period_us) -> Recording:
    keys = _Keys(document, path.name)
    keys.header(RUN_INDEX_FORMAT)
    keys.text("run_id")
    keys.text("state")
    keys.utc("started_utc", nullable=False)
    keys.utc("ended_utc")
    full_scale_volts, factors = _conversion(keys, full_scale_volts, factors)
    keys.text("trigger_mode")
    if period_us is None:
        period_us = keys.number("period_us", nullable=True, positive=True)

    files = []
    for i, item in enumerate(keys.array("files")):
        entry = _Keys(item, path.name, f"files[{i}]")
        name = entry.file_name("name")
        cycles = entry.integer("cycles")
        sample = path.with_name(name)
        content = "volts_text" if name.lower().endswith(".txt") else "codes"
        file = SampleFile(name=name, path=sample, content=content, cycles=cycles,
                          sequence=entry.integer("sequence", minimum=1),
                          first_cycle_index=entry.integer("first_cycle_index", nullable=True),
                          first_cycle_utc=entry.utc("first_cycle_utc"),
                          losses=entry.losses("losses", cycles))
        file._codes = _map_codes(sample, path.name, cycles) if content == "codes" else None
        files.append(file)

    after = keys.losses("losses_after_last_file", None)
    recording = Recording(path, "run", files, metadata=document,
                          full_scale_volts=full_scale_volts, factors=factors,
                          period_us=period_us)
    # Their rows count from the last file's start (from the run's first
    # stored cycle when it has no file yet).
    last = files[-1] if files else None
    base = 0 if last is None else last.first_row
    recording.losses_after_last_file = [
        Loss("" if last is None else last.name, row, None if base is None else base + row, cycles)
        for row, cycles in after]
    return recording


def open_recording(path: str | os.PathLike, *, full_scale_volts: float | None = None,
                   factors: Sequence[float] | None = None,
                   period_us: float | None = None) -> Recording:
    """Opens a run index (``*.recording.json``), a sidecar (``x.bin.json``)
    or a sample file (``x.bin``, its sidecar read when it is beside it).

    `full_scale_volts`, `factors` (eight, AN1..AN8) and `period_us` replace
    what the metadata says; without metadata they default to 10 V, factors
    of 1 and no period."""
    path = Path(path)
    if factors is not None:
        factors = _factor_argument(factors)
    if full_scale_volts is not None and not (math.isfinite(full_scale_volts) and full_scale_volts > 0):
        raise ValueError("full_scale_volts: a positive number of volts")
    if period_us is not None and not (math.isfinite(period_us) and period_us > 0):
        raise ValueError("period_us: a positive number of microseconds")
    options = dict(full_scale_volts=full_scale_volts, factors=factors, period_us=period_us)

    if path.suffix.lower() == ".json":
        document = _load_json(path)
        if document.get("format") == RUN_INDEX_FORMAT or (
                "format" not in document and path.name.endswith(".recording.json")):
            return _open_run(path, document, **options)
        return _open_sidecar(path, document, None, **options)

    sidecar = path.with_name(path.name + ".json")
    if sidecar.exists():
        return _open_sidecar(sidecar, _load_json(sidecar), path, **options)
    if path.suffix.lower() == ".txt":
        if not path.exists():
            raise FileNotFoundError(path)
        raise RecordingError(
            f"{path.name}: a text sample file without its sidecar: read it with numpy.loadtxt")
    if not path.exists():
        raise FileNotFoundError(path)
    file = SampleFile(name=path.name, path=path, content="codes", cycles=0)
    file._codes = _map_codes(path, path.name, None)
    file.cycles = len(file._codes)
    return Recording(path, "file", [file], metadata=None,
                     full_scale_volts=10.0 if full_scale_volts is None else full_scale_volts,
                     factors=np.ones(CHANNELS, np.float32) if factors is None else factors,
                     period_us=period_us)


# --- Summaries ---------------------------------------------------------------

SUMMARY_MAGIC = b"TRVLSUM\x1a"
SUMMARY_BASE_CYCLES = 512
SUMMARY_LEVEL_FACTOR = 8
_SUMMARY_RECORD = np.dtype([("min", "<i2"), ("max", "<i2"), ("sum", "<i8"), ("sum_squares", "<u8")])
_MASK = (1 << 64) - 1


def _summary_hash(*parts: tuple) -> int:
    """The 64-bit hash of the summary file's fingerprint and checksum: each
    part is ("word", int) or ("bytes", bytes)."""
    h = 0xCBF29CE484222325

    def word(w: int) -> None:
        nonlocal h
        h ^= w
        h = (h * 0x100000001B3) & _MASK
        h ^= h >> 29

    for kind, value in parts:
        if kind == "word":
            word(value)
            continue
        whole = len(value) // 8 * 8
        for w in np.frombuffer(value[:whole], dtype="<u8").tolist():
            word(w)
        rest = int.from_bytes(value[whole:], "little")
        word(rest ^ ((len(value) & 7) << 56))
    h ^= h >> 33
    h = (h * 0xFF51AFD7ED558CCD) & _MASK
    return h ^ (h >> 33)


def data_fingerprint(path: str | os.PathLike) -> int:
    """The fingerprint a summary holds of its .bin file: the hash of its size
    and its first and last 64 KiB."""
    path = Path(path)
    size = path.stat().st_size
    edge = min(size, 65536)
    with open(path, "rb") as f:
        head = f.read(edge)
        f.seek(size - edge)
        tail = f.read(edge)
    return _summary_hash(("word", size), ("bytes", head), ("bytes", tail))


@dataclass
class Summary:
    """A summary file read whole: `levels[l]` is a structured array of
    shape (blocks, 8) with the fields min, max (int16), sum (int64) and
    sum_squares (uint64); level l has blocks of 512 x 8**l cycles."""
    cycles: int
    data_bytes: int
    fingerprint: int
    levels: list

    def block_cycles(self, level: int) -> int:
        return SUMMARY_BASE_CYCLES * SUMMARY_LEVEL_FACTOR ** level


def read_summary(path: str | os.PathLike) -> Summary:
    """Reads `<file>.summary` (docs/recordings.md, "Summary file"), checking
    its magic, version, layout, size and checksum; raises RecordingError
    otherwise. Whether it matches its .bin: compare `data_bytes` with the
    file's size and `fingerprint` with data_fingerprint()."""
    path = Path(path)
    data = path.read_bytes()
    if len(data) < 64 or data[:8] != SUMMARY_MAGIC:
        raise RecordingError(f"{path.name}: not a summary file")
    version, header_bytes, channels, base, factor, levels = np.frombuffer(data[8:32], "<u4").tolist()
    cycles, data_bytes, fingerprint, checksum = np.frombuffer(data[32:64], "<u8").tolist()
    if version != 1:
        raise RecordingError(f"{path.name}: summary version {version}")
    if (header_bytes, channels, base, factor) != (64, CHANNELS, SUMMARY_BASE_CYCLES, SUMMARY_LEVEL_FACTOR):
        raise RecordingError(f"{path.name}: a summary of another layout")
    counts = [-(-cycles // (SUMMARY_BASE_CYCLES * SUMMARY_LEVEL_FACTOR ** l)) for l in range(levels)]
    if levels < 1 or counts[-1] > 1 or (levels > 1 and counts[-2] <= 1) or data_bytes // 16 != cycles:
        raise RecordingError(f"{path.name}: a summary whose counts do not agree")
    if len(data) != 64 + 160 * sum(counts):
        raise RecordingError(f"{path.name}: a summary of the wrong size")
    upper = 64 + 160 * counts[0]
    if _summary_hash(("bytes", data[:56]), ("bytes", data[upper:])) != checksum:
        raise RecordingError(f"{path.name}: a summary whose checksum does not match")
    result, at = [], 64
    for count in counts:
        result.append(np.frombuffer(data, _SUMMARY_RECORD, count * CHANNELS, at).reshape(count, CHANNELS))
        at += 160 * count
    return Summary(cycles, data_bytes, fingerprint, result)
