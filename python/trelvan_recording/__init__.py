"""Reading Trelvan's recordings with numpy.

Trelvan writes headerless ``.bin`` sample files (cycles of eight int16
little-endian codes, AN1..AN8), a sidecar ``<file>.json`` beside each sample
file, and a run index ``<start>.recording.json`` per run (docs/recordings.md
describes both, key by key). This module opens any of the three::

    import trelvan_recording as tr
    rec = tr.open_recording("2026-12-11 14-30-00.recording.json")  # or x.bin, x.bin.json, a folder
    volts = rec.volts(0, 1_000_000)  # float32 (rows, 8), the program's own values
    an1 = rec.codes[:, 0]            # AN1 of every row, read file by file
    peak = rec.stats(channels=[2]).channels[0].max_volts  # from the summaries

What a recording gives:

- ``rec.files``: the sample files in order (`SampleFile`: name, path, cycles,
  first_cycle_index, first_cycle_utc, losses, where its rows begin).
- ``rec.codes``: the codes of all files as one array-like of shape
  (cycles, 8), int16, without copying: each file is memory-mapped, and
  ``rec.codes[a:b]`` returns the rows a..b-1 across file boundaries (a view
  of the file when they lie in one file). A selection of rows and channels
  (``rec.codes[:, 0]``, ``rec.codes[a:b, [0, 2]]``) is made file by file and
  costs the selection's size in memory, never the recording's.
  ``rec.codes.parts`` are the per-file maps.
- ``rec.volts(start, stop, channels=...)``: float32 volts exactly as the
  sidecar's ``conversion`` says: float32(float32(code) *
  float32(full_scale_volts / 32768)) * float32(factor), every step rounded to
  float32; `channels` picks some (0 for AN1).
- ``rec.chunks(rows, start, stop, channels=..., volts=False)``: (first row,
  array) pieces of at most `rows` rows for a pass over a whole run in
  bounded memory.
- ``rec.stats(start, stop, channels=...)`` and ``rec.envelope(columns,
  start, stop, channels=...)``: the exact minimum, maximum, mean, RMS and
  deviation (`Stats`), or each column's minimum and maximum (`Envelope`),
  answered from the files' summaries as the program answers them: raw rows
  are read only at a stretch's edges (and where a file has no true summary).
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

A folder opens as the program opens it: its newest run index, or else its
.bin files by name. A file recovered from an interrupted auto-save (its
sidecar says ``recovered`` and names the run and the number after the index's
last file) is read with its run.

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

from ._base import BYTES_PER_CYCLE, CHANNELS, Loss, RecordingError, RecordingWarning, SampleFile
from .codes import Codes
from .opening import open_recording
from .recording import Recording
from .summary import Summary, data_fingerprint, read_summary
from .sums import ChannelStats, Envelope, Stats

__all__ = [
    "CHANNELS",
    "BYTES_PER_CYCLE",
    "ChannelStats",
    "Codes",
    "Envelope",
    "Loss",
    "Recording",
    "RecordingError",
    "RecordingWarning",
    "SampleFile",
    "Stats",
    "Summary",
    "data_fingerprint",
    "open_recording",
    "read_summary",
]
