"""What every part of the reader shares: the layout's constants, the errors,
and the facts of one sample file and one loss."""

from __future__ import annotations

from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

CHANNELS = 8
BYTES_PER_CYCLE = 16
SAMPLE_FILE_FORMAT = "trelvan-sample-file"
RUN_INDEX_FORMAT = "trelvan-recording"
KNOWN_VERSION = 1
CODE_DTYPE = np.dtype("<i2")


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


