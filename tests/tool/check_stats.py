"""The Python reader's stats() of a whole run against what trelvan-recording
answered for it (its stats --json --codes on standard input): the same
codes and the same volts, to the last bit.
Usage: check_stats.py PYTHON_DIR INDEX < stats.json"""

import json
import sys

sys.path.insert(0, sys.argv[1])
import trelvan_recording as tr  # noqa: E402

tool = json.load(sys.stdin)
ours = tr.open_recording(sys.argv[2]).stats()
failures = []
if ours.rows != tool["cycles"]:
    failures.append(f"cycles {ours.rows} != {tool['cycles']}")
for mine, theirs in zip(ours.channels, tool["channels"]):
    pairs = [(mine.min_code, theirs["min_code"]), (mine.max_code, theirs["max_code"]),
             (mine.min_volts, theirs["min_v"]), (mine.max_volts, theirs["max_v"]),
             (mine.mean_volts, theirs["mean_v"]), (mine.rms_volts, theirs["rms_v"]),
             (mine.deviation_volts, theirs["std_v"])]
    for a, b in pairs:
        if a != b:
            failures.append(f"{theirs['channel']}: {a!r} != {b!r}")
if failures:
    sys.exit("the reader's stats differ: " + "; ".join(failures))
print("stats agree")
