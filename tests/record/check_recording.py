"""Opens a recording with the Python reader as a user would, checks that the
test pattern's cycle numbers run from 0 without a gap, and prints the volts
of the rows asked for, one row a line ("row v1 ... v8", exact decimals)."""

import sys

import numpy as np

sys.path.insert(0, sys.argv[1])
import trelvan_recording as tr  # noqa: E402

rec = tr.open_recording(sys.argv[2])
cycles = len(rec.codes)
chunk = 1_000_000
for start in range(0, cycles, chunk):
    codes = np.asarray(rec.codes[start:min(cycles, start + chunk)])
    numbers = (codes[:, 6].astype(np.uint16).astype(np.uint32) << 16) | codes[:, 7].astype(np.uint16)
    expected = np.arange(start, start + len(codes), dtype=np.uint32)
    if not np.array_equal(numbers, expected):
        first = int(np.nonzero(numbers != expected)[0][0])
        sys.exit(f"gap at row {start + first}: cycle {numbers[first]}")
print("cycles", cycles, rec.state, len(rec.files))
for row in (int(r) for r in sys.argv[3:]):
    volts = rec.volts(row, row + 1)[0]
    print(row, " ".join(repr(float(v)) for v in volts))
