"""trelvan-recording and the Python reader on a ten-minute recording at 1 us
(100 files of 6,000,000 cycles, 9.6 GB, as the recording model's benchmark
makes it: one random walk per channel in every file, one spike near the end),
each figure against its baseline in the same run, medians of repeats:

- info, stats and find of the whole recording as whole processes (start-up
  included), against starting /bin/true;
- export --format csv of one minute, against writing the same bytes with
  the same temporary name, flush and rename (in pairs, alternating);
- verify of the whole recording, against reading its bytes once, from the
  disk (the files' pages dropped first) and from the page cache;
- the reader: AN1 of the whole recording (rec.codes[:, 0]) against
  np.fromfile per file into one array, time and peak memory of a process of
  its own; stats() of the whole recording from the summaries.

Usage: /usr/bin/python3 bench/recording_tool.py BUILD_DIR [FILES] [REPEATS] [verify]
(with "verify" only the verify rows are measured)
The files go to $TRELVAN_BENCH_DIR (default BUILD_DIR/bench-files) and are
removed at the end. Not part of the tests."""

import json
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python"))
import trelvan_recording as tr  # noqa: E402
from trelvan_recording.summary import _summary_hash  # noqa: E402

CYCLES = 6_000_000
FACTORS = [1.0] * 8
SETTINGS = {"mode_bits": 16, "trig_bits": 1, "io_edge": 0, "trigger_below": False, "main_channel": 0,
            "period": 1, "period_unit": "us", "oversampling": 0, "range_volts": 10, "trig_vol_mv": 0,
            "max_cycles": 0, "record": "1001000000000000000001000000000000000000"}


def utc(us):
    return str(np.datetime64(1_800_000_000_000_000 + us, "us")) + "Z"


def summary_bytes(codes, fingerprint):
    wide = codes.astype(np.int64)
    levels, size = [], 512
    while True:
        starts = np.arange(0, len(wide), size)
        blocks = np.zeros((len(starts), 8), [("min", "<i2"), ("max", "<i2"), ("sum", "<i8"), ("sum_squares", "<u8")])
        blocks["min"] = np.minimum.reduceat(wide, starts)
        blocks["max"] = np.maximum.reduceat(wide, starts)
        blocks["sum"] = np.add.reduceat(wide, starts)
        blocks["sum_squares"] = np.add.reduceat(wide * wide, starts)
        levels.append(blocks)
        if len(starts) <= 1:
            break
        size *= 8
    head = b"TRVLSUM\x1a" + np.array([1, 64, 8, 512, 8, len(levels)], "<u4").tobytes()
    head += np.array([len(codes), len(codes) * 16, fingerprint], "<u8").tobytes()
    upper = b"".join(level.tobytes() for level in levels[1:])
    return head + np.array([_summary_hash(("bytes", head), ("bytes", upper))], "<u8").tobytes() + \
        levels[0].tobytes() + upper


def make_recording(folder, files):
    folder.mkdir(parents=True, exist_ok=True)
    rng = np.random.default_rng(5)
    walk = np.cumsum(rng.integers(-7, 9, size=(CYCLES, 8), dtype=np.int32), axis=0, dtype=np.int32)
    base = np.clip(walk, -30000, 30000).astype("<i2")
    del walk
    spiked = base.copy()
    spiked[CYCLES - 1000, 0] = 32767
    made = {}
    entries = []
    for f in range(files):
        codes = spiked if f == files - 1 else base
        name = f"file {f + 1}.bin"
        path = folder / name
        codes.tofile(path)
        key = f == files - 1
        if key not in made:
            made[key] = summary_bytes(codes, tr.data_fingerprint(path))
        first = CYCLES * f
        sidecar = {"format": "trelvan-sample-file", "version": 1, "file": name, "content": "codes",
                   "layout": {"sample_type": "int16le", "channels": 8, "interleaved": True, "bytes_per_cycle": 16},
                   "cycles": CYCLES, "bytes": CYCLES * 16, "full_scale_volts": 10, "factors": FACTORS,
                   "settings": SETTINGS, "trigger_mode": "period", "period_us": 1.0, "sample_rate_hz": 1e6,
                   "first_cycle_index": first, "first_cycle_utc": utc(first + 1),
                   "first_cycle_time_source": "fifo_start_plus_index", "losses": [], "pauses": [],
                   "module_versions": [], "program_version": "bench", "run_id": "bench", "sequence": f + 1}
        (folder / (name + ".json")).write_text(json.dumps(sidecar))
        Path(str(path) + ".summary").write_bytes(made[key])
        entries.append({"name": name, "sequence": f + 1, "first_cycle_index": first, "cycles": CYCLES,
                        "first_cycle_utc": utc(first + 1), "losses": [], "pauses": []})
    index = {"format": "trelvan-recording", "version": 1, "run_id": "bench", "state": "ended",
             "started_utc": utc(0), "ended_utc": utc(CYCLES * files + 1), "settings": SETTINGS,
             "full_scale_volts": 10, "factors": FACTORS, "trigger_mode": "period", "period_us": 1.0,
             "sample_rate_hz": 1e6, "module_versions": [], "program_version": "bench", "files": entries,
             "stored_cycles": CYCLES * files, "estimated_lost_cycles": 0, "losses_after_last_file": []}
    (folder / "run.recording.json").write_text(json.dumps(index))
    return folder / "run.recording.json"


def wall(command, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def child(code):
    """Seconds and peak resident kilobytes of `code` in a Python of its own
    (measured by /usr/bin/time: a forked child's own figure would count the
    pages it shared with this process before it started Python)."""
    report = Path(os.environ.get("TMPDIR", "/tmp")) / f"recording-tool-time-{os.getpid()}"
    subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", str(report), sys.executable, "-c", code], check=True,
                   env=dict(os.environ, PYTHONPATH=str(ROOT / "python")))
    seconds, kilobytes = report.read_text().split()[-2:]
    report.unlink()
    return float(seconds), int(kilobytes)


def drop(paths):
    for p in paths:
        fd = os.open(p, os.O_RDONLY)
        os.fsync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)


def read_once(paths):
    buffer = bytearray(16 << 20)
    view = memoryview(buffer)
    for p in paths:
        with open(p, "rb", buffering=0) as f:
            while f.readinto(view):
                pass


def write_plainly(data, path):
    temp = str(path) + ".part"
    with open(temp, "wb", buffering=0) as f:
        view = memoryview(data)
        for at in range(0, len(view), 16 << 20):
            f.write(view[at:at + (16 << 20)])
        os.fsync(f.fileno())
    os.rename(temp, path)
    fd = os.open(path.parent, os.O_RDONLY)
    os.fsync(fd)
    os.close(fd)


def row(what, ours, base, unit="s", goal=""):
    ratio = f"{ours / base:.2f}x" if base else "-"
    print(f"| {what} | {ours:.3f} {unit} | {base:.3f} {unit} | {ratio} | {goal} |", flush=True)


def verify_rows(tool, index, everything, bins, repeats):
    for cold in (True, False):
        pairs = []
        for _ in range(max(2, repeats // 2)):
            if cold:
                drop(everything)
            start = time.perf_counter()
            subprocess.run([tool, "verify", str(index)], check=True, stdout=subprocess.DEVNULL)
            ours = time.perf_counter() - start
            if cold:
                drop(everything)
            start = time.perf_counter()
            read_once(bins)
            pairs.append((ours, time.perf_counter() - start))
        row(f"verify of the whole recording, {'from the disk' if cold else 'page cache'} (median of pairs)",
            statistics.median(p[0] for p in pairs), statistics.median(p[1] for p in pairs), goal="<= 1.2x")
        print(f"|   ratio, median of the pairs' ratios | | | {statistics.median(a / b for a, b in pairs):.2f}x | |",
              flush=True)


def main():
    build = Path(sys.argv[1]).resolve()
    files = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    only_verify = len(sys.argv) > 4 and sys.argv[4] == "verify"
    tool = str(build / "src/tool/trelvan-recording")
    work = Path(os.environ.get("TRELVAN_BENCH_DIR", build / "bench-files")) / "recording-tool"
    shutil.rmtree(work, ignore_errors=True)
    try:
        index = make_recording(work / "run", files)
        bins = sorted((work / "run").glob("*.bin"))
        everything = bins + sorted((work / "run").glob("*.summary"))
        print(f"{files} files, {files * CYCLES} cycles, {files * CYCLES * 16 / 1e9:.1f} GB\n")
        print("| measure | trelvan | baseline | ratio | goal |\n|---|---|---|---|---|")
        if only_verify:
            verify_rows(tool, index, everything, bins, repeats)
            return
        true = wall(["/bin/true"], repeats)
        read_once(everything)
        row("info, whole process", wall([tool, "info", str(index)], repeats), true, goal="<= 0.100 s")
        row("stats of the whole recording, whole process", wall([tool, "stats", str(index)], repeats), true,
            goal="<= 0.100 s")
        row("find over the whole recording (one crossing near the end)",
            wall([tool, "find", str(index), "--channel", "AN1", "--above", "9.999"], repeats), true,
            goal="<= 0.150 s")

        # One minute as CSV against its bytes written plainly, in pairs.
        out = work / "minute.csv"
        minute = min(60.0, files * CYCLES / 1e6 / 2)  # a shorter stretch on a short recording
        pairs = []
        for _ in range(max(2, repeats // 2)):
            out.unlink(missing_ok=True)
            start = time.perf_counter()
            subprocess.run([tool, "export", str(index), "--from", f"{minute}s", "--to", f"{2 * minute}s", "-o", str(out), "--force",
                            "--quiet"], check=True)
            ours = time.perf_counter() - start
            data = out.read_bytes()
            plain = work / "plain.csv"
            start = time.perf_counter()
            write_plainly(data, plain)
            base = time.perf_counter() - start
            del data
            plain.unlink()
            pairs.append((ours, base))
        out.unlink()
        row(f"export --format csv of {minute:g} s (median of pairs)", statistics.median(p[0] for p in pairs),
            statistics.median(p[1] for p in pairs), goal="<= 1.2x")
        print(f"|   ratio, median of the pairs' ratios | | | {statistics.median(a / b for a, b in pairs):.2f}x | |")

        verify_rows(tool, index, everything, bins, repeats)

        read_once(bins)
        names = json.dumps([str(b) for b in bins])
        ours = [child(f"import trelvan_recording as tr; a = tr.open_recording({str(index)!r}).codes[:, 0]; "
                      f"assert len(a) == {files * CYCLES}") for _ in range(max(2, repeats // 2))]
        base = [child("import numpy as np, json\n"
                      f"names = json.loads({names!r}); out = np.empty({files * CYCLES}, np.int16); at = 0\n"
                      "for n in names:\n"
                      "    a = np.fromfile(n, '<i2')[0::8]; out[at:at + len(a)] = a; at += len(a)\n")
                for _ in range(max(2, repeats // 2))]
        row("reader: AN1 of the whole recording (rec.codes[:, 0]) vs np.fromfile per file",
            statistics.median(s for s, _ in ours), statistics.median(s for s, _ in base), goal="<= 1.2x")
        row("reader: its peak memory", statistics.median(k for _, k in ours) / 1e6,
            statistics.median(k for _, k in base) / 1e6, unit="GB", goal="<= 1.5 GB")

        times, opens = [], []
        for _ in range(repeats):
            start = time.perf_counter()
            rec = tr.open_recording(index)
            opened = time.perf_counter()
            rec.stats()
            times.append(time.perf_counter() - opened)
            opens.append(opened - start)
            rec.close()
        row("reader: stats() of the whole recording from the summaries (after open_recording)",
            statistics.median(times), statistics.median(opens), goal="<= 0.100 s (baseline: the open)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
