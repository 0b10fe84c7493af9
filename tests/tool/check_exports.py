"""Reads back the exports of cycles FIRST..LAST of a run with readers
independent of the program (Python's csv module, h5py, the Python reader
for the .bin) and compares them with the run's rows as the reader gives
them. Usage: check_exports.py PYTHON_DIR INDEX EXPORT_FOLDER FIRST LAST"""

import csv
import json
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, sys.argv[1])
import trelvan_recording as tr  # noqa: E402

index, folder, first, last = Path(sys.argv[2]), Path(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
rec = tr.open_recording(index)
cycles = rec.cycle_indices()
rows = np.flatnonzero((cycles >= first) & (cycles <= last))
codes = rec.codes[rows]
volts = rec.volts()[rows]
stretch_cycles = cycles[rows]
failures = []


def check(what, ok):
    if not ok:
        failures.append(what)


# CSV: a header, then the time in seconds and the eight volts.
with open(folder / "x.csv", newline="") as f:
    table = list(csv.reader(f))
check("csv header", table[0] == ["time_s"] + [f"AN{i}_V" for i in range(1, 9)])
body = np.array(table[1:], dtype=np.float64)
check("csv rows", len(body) == len(rows))
check("csv volts", np.array_equal(body[:, 1:].astype(np.float32), volts))
seconds = (stretch_cycles + 1) * rec.period_us / 1e6
check("csv seconds", np.allclose(body[:, 0], seconds, rtol=0, atol=1e-9))

# Some channels, in the order asked for.
with open(folder / "x-channels.csv", newline="") as f:
    table = list(csv.reader(f))
check("csv channels header", table[0] == ["time_s", "AN3_V", "AN1_V"])
body = np.array(table[1:], dtype=np.float64)
check("csv channels volts", np.array_equal(body[:, 1:].astype(np.float32), volts[:, [2, 0]]))

# The .bin with its sidecar, read by the reader: the same codes, the holes
# as losses.
alone = tr.open_recording(folder / "x.bin")
check("bin codes", np.array_equal(alone.codes[:], codes))
check("bin conversion", alone.full_scale_volts == rec.full_scale_volts and np.array_equal(alone.factors, rec.factors))
gaps = np.flatnonzero(np.diff(stretch_cycles) > 1)
expected = [(int(g) + 1, int(stretch_cycles[g + 1] - stretch_cycles[g] - 1)) for g in gaps]
check("bin losses", [(l.row, l.cycles) for l in alone.losses] == expected)

# The text file: one row per stored cycle.
text_rows = [line for line in (folder / "x.txt").read_text().splitlines() if line.strip()]
check("txt rows", len(text_rows) >= len(rows))

# HDF5 with h5py where it is installed.
try:
    import h5py
except ImportError:
    print("check_exports: no h5py, the HDF5 export is not read back")
else:
    with h5py.File(folder / "x.hdf5", "r") as h5:
        data = h5["codes"]
        check("hdf5 codes", data.dtype == np.int16 and np.array_equal(data[:], codes))
        check("hdf5 attributes", len(data.attrs) + len(h5.attrs) > 0)

if failures:
    sys.exit("exports differ: " + ", ".join(failures))
print("exports agree:", len(rows), "cycles")
