"""Opening a recording: a run index, a sidecar, a sample file or a folder,
as the program opens them."""

from __future__ import annotations

import json
import math
import os
from pathlib import Path
from typing import Sequence

import numpy as np

from ._base import (BYTES_PER_CYCLE, CHANNELS, RUN_INDEX_FORMAT, SAMPLE_FILE_FORMAT, Loss,
                    RecordingError, SampleFile)
from ._json import _Keys, _load_json
from .codes import map_codes
from .recording import Recording

INDEX_SUFFIX = ".recording.json"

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
        file._codes = map_codes(sample, path.name, cycles)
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
        file._codes = map_codes(sample, path.name, cycles) if content == "codes" else None
        files.append(file)
    files += _recovered_files(path, document.get("run_id"), files)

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
    """Opens a run index (``*.recording.json``), a sidecar (``x.bin.json``),
    a sample file (``x.bin``, its sidecar read when it is beside it) or a
    folder: its newest run index (by name, the run's start), or else its
    .bin files by name, one after another.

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
    if path.is_dir():
        return _open_folder(path, options)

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
    file._codes = map_codes(path, path.name, None)
    file.cycles = len(file._codes)
    return Recording(path, "file", [file], metadata=None,
                     full_scale_volts=10.0 if full_scale_volts is None else full_scale_volts,
                     factors=np.ones(CHANNELS, np.float32) if factors is None else factors,
                     period_us=period_us)




def _recovered_files(index: Path, run_id, listed: list[SampleFile]) -> list[SampleFile]:
    """Files recovered from an interrupted auto-save of this run (their
    sidecars say so, name the run and number them after its last listed
    file), in their order: the index was not rewritten for them."""
    if not run_id:
        return []
    names = {f.name for f in listed}
    last = max((f.sequence or 0 for f in listed), default=0)
    found = []
    for sidecar in index.parent.glob("* (recovered*.bin.json"):
        try:
            document = _load_json(sidecar)
        except (OSError, RecordingError):
            continue
        if (document.get("recovered") is not True or document.get("run_id") != run_id
                or sidecar.name[:-len(".json")] in names):
            continue
        sequence = document.get("sequence")
        if type(sequence) is not int or sequence <= last:
            continue
        alone = _open_sidecar(sidecar, document, sidecar.with_name(sidecar.name[:-len(".json")]),
                              full_scale_volts=None, factors=None, period_us=None)
        found.append((sequence, alone.files[0]))
    found.sort(key=lambda pair: (pair[0], pair[1].name))
    return [f for _, f in found]


def _open_folder(folder: Path, options: dict) -> Recording:
    indexes = sorted(p for p in folder.iterdir() if p.name.endswith(INDEX_SUFFIX) and p.is_file())
    if indexes:
        return _open_run(indexes[-1], _load_json(indexes[-1]), **options)
    bins = sorted(p for p in folder.iterdir() if p.suffix == ".bin" and p.is_file())
    if not bins:
        raise RecordingError(f"{folder}: holds no recording and no .bin file")
    alone = [open_recording(p, **options) for p in bins]
    first = alone[0]
    for other in alone[1:]:
        if (other.full_scale_volts != first.full_scale_volts
                or not np.array_equal(other.factors, first.factors) or other.period_us != first.period_us):
            raise RecordingError(
                f"{other.files[0].name}: its conversion or period differs from {first.files[0].name}'s: "
                "open the files one by one")
    files = [r.files[0] for r in alone]
    for f in files:
        # Files of no run follow one another.
        f.first_row = None
    return Recording(folder, "folder", files, metadata=first.metadata,
                     full_scale_volts=first.full_scale_volts, factors=first.factors,
                     period_us=first.period_us)
