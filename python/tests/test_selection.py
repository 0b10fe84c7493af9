"""The reader's answers that scale: selections of rows and channels made file
by file, chunks, statistics and envelopes from the summaries, folders and
recovered files, each against plain numpy over the same files."""

import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import test_recording as base
import trelvan_recording as tr
from trelvan_recording.summary import _summary_hash

# Files long enough for three summary levels, with losses; one is longer
# than the reader's read buffer.
RUN = [
    ("2026-12-11 14-30-01.bin", 70_001, []),
    ("2026-12-11 14-30-02.bin", 300, [(7, 40)]),
    ("2026-12-11 14-30-03.bin", 40_000, [(0, 9), (513, 3)]),
]


def write_summary(bin_path):
    """A summary file as the program lays it out, made with numpy."""
    codes = np.fromfile(bin_path, "<i2").reshape(-1, 8).astype(np.int64)
    levels, size = [], 512
    while True:
        starts = np.arange(0, len(codes), size)
        blocks = np.zeros((len(starts), 8), [("min", "<i2"), ("max", "<i2"), ("sum", "<i8"),
                                             ("sum_squares", "<u8")])
        blocks["min"] = np.minimum.reduceat(codes, starts)
        blocks["max"] = np.maximum.reduceat(codes, starts)
        blocks["sum"] = np.add.reduceat(codes, starts)
        blocks["sum_squares"] = np.add.reduceat(codes * codes, starts)
        levels.append(blocks)
        if len(starts) <= 1:
            break
        size *= 8
    head = np.array([1, 64, 8, 512, 8, len(levels)], "<u4").tobytes()
    numbers = [len(codes), len(codes) * 16, tr.data_fingerprint(bin_path)]
    start = b"TRVLSUM\x1a" + head + np.array(numbers, "<u8").tobytes()
    upper = b"".join(level.tobytes() for level in levels[1:])
    checksum = _summary_hash(("bytes", start), ("bytes", upper))
    Path(str(bin_path) + ".summary").write_bytes(
        start + np.array([checksum], "<u8").tobytes() + levels[0].tobytes() + upper)


@pytest.fixture
def run(tmp_path, monkeypatch):
    monkeypatch.setattr(base, "RUN", RUN)
    written = base.write_recording(tmp_path)
    for name in written.names:
        write_summary(tmp_path / name)
    return written


def plain_codes(written):
    return np.concatenate([np.fromfile(written.folder / n, "<i2").reshape(-1, 8) for n in written.names])


SELECTIONS = [
    (slice(None), 0), (slice(None), slice(2, 5)), (slice(None), [7, 0, 3]),
    (slice(69_990, 70_400), slice(None)), (slice(5, 110_000), 6), (slice(100, 100), 1),
    (slice(None, None, 1000), 2), (slice(None, None, -7), slice(None)), ([0, 70_001, -1, 5], slice(1, 3)), (np.array([3, 110_300]), 4),
    (slice(70_001, 70_301), -1),
]


@pytest.mark.parametrize("rows, cols", SELECTIONS, ids=[str(i) for i in range(len(SELECTIONS))])
def test_selections_equal_numpy_on_the_same_files(run, rows, cols):
    rec = tr.open_recording(run.index)
    assert np.array_equal(rec.codes[rows, cols], plain_codes(run)[rows, cols])


def test_volts_of_some_channels_and_rows_are_the_conversion(run):
    rec = tr.open_recording(run.index)
    expected = base.reference_volts(plain_codes(run), 10, base.FACTORS)
    assert base.same_bits(rec.volts(69_000, 110_301, channels=[3, 0]), expected[69_000:110_301][:, [3, 0]])
    assert base.same_bits(rec.volts(channels=4), expected[:, 4])
    assert base.same_bits(rec.volts(), expected)
    with pytest.raises(ValueError):
        rec.volts(channels=[8])


@pytest.mark.parametrize("volts", [False, True])
def test_chunks_cover_the_rows_once_without_crossing_a_file(run, volts):
    rec = tr.open_recording(run.index)
    codes = plain_codes(run)
    pieces = list(rec.chunks(25_000, 10, 110_290, channels=[1, 6], volts=volts))
    firsts = [first for first, _ in pieces]
    assert firsts[0] == 10 and all(a < b for a, b in zip(firsts, firsts[1:]))
    assert all(len(p) <= 25_000 for _, p in pieces)
    file_of = np.searchsorted([f.first_row for f in rec.files], firsts, side="right")
    ends = np.searchsorted([f.first_row for f in rec.files], [a + len(p) - 1 for a, p in pieces], side="right")
    assert np.array_equal(file_of, ends)
    joined = np.concatenate([p for _, p in pieces])
    want = codes[10:110_290][:, [1, 6]]
    if volts:
        assert base.same_bits(joined, base.reference_volts(want, 10, np.array(base.FACTORS)[[1, 6]]))
    else:
        assert np.array_equal(joined, want)


def numpy_stats(codes, c):
    x = codes[:, c].astype(np.int64)
    return int(x.min()), int(x.max()), int(x.sum()), int((x * x).sum())


RANGES = [(None, None), (0, 1), (511, 513), (1, 70_000), (4095, 70_302), (69_999, 110_300), (70_001, 70_301),
          (32_768, 65_536), (37, 37)]


@pytest.mark.parametrize("summaries", ["true", "missing", "stale"])
def test_stats_from_summaries_equal_numpy(run, summaries):
    for name in run.names:
        summary = Path(str(run.folder / name) + ".summary")
        if summaries == "missing":
            summary.unlink()
        elif summaries == "stale":
            # The file changed after its summary was written: the reader
            # must not take the summary's sums.
            path = run.folder / name
            codes = np.fromfile(path, "<i2").reshape(-1, 8)
            codes[-3:] = [32767, -32768, 5, 0, -1, 12345, 0, 0]
            codes.tofile(path)
            os.utime(summary, ns=(1, 1))
    rec = tr.open_recording(run.index)
    codes = plain_codes(run)
    for start, stop in RANGES:
        got = rec.stats(start, stop)
        rows = codes[start:stop]
        assert got.rows == len(rows)
        if not len(rows):
            assert got.channels == []
            continue
        for c, s in enumerate(got.channels):
            assert (s.min_code, s.max_code, s.sum, s.sum_squares) == numpy_stats(rows, c), (start, stop, c)
            volts = base.reference_volts(rows, 10, base.FACTORS)[:, c].astype(np.float64)
            assert (s.min_volts, s.max_volts) == (volts.min(), volts.max())
            assert s.mean_volts == pytest.approx(volts.mean(), rel=1e-6, abs=1e-9)
            assert s.deviation_volts == pytest.approx(volts.std(), rel=1e-5, abs=1e-9)
            assert s.rms_volts == pytest.approx(np.sqrt((volts * volts).mean()), rel=1e-6, abs=1e-9)


def test_a_fresh_summary_answers_without_the_rows(run):
    # A summary written after its file is taken as it is: a changed block
    # shows in the answer, which proves the rows were not read.
    name = run.names[0]
    summary = Path(str(run.folder / name) + ".summary")
    data = bytearray(summary.read_bytes())
    top = len(data) - 160  # the one block of the top level, AN1 first
    data[top + 2:top + 4] = np.int16(32767).tobytes()
    summary.write_bytes(bytes(data))
    rec = tr.open_recording(run.folder / name)
    assert rec.stats(channels=[0]).channels[0].max_code == 32767


@pytest.mark.parametrize("columns, start, stop", [(1, None, None), (7, 3, 110_000), (500, 0, 110_301),
                                                  (40, 70_000, 70_020)])
def test_envelope_equals_numpy(run, columns, start, stop):
    rec = tr.open_recording(run.index)
    codes = plain_codes(run)[start:stop]
    env = rec.envelope(columns, start, stop, channels=[0, 5])
    edges = np.arange(columns + 1) * len(codes) // columns
    assert np.array_equal(np.diff(edges), env.rows)
    for i in range(columns):
        piece = codes[edges[i]:edges[i + 1]][:, [0, 5]]
        if len(piece):
            assert np.array_equal(env.min_codes[i], piece.min(axis=0)), i
            assert np.array_equal(env.max_codes[i], piece.max(axis=0)), i
    volts = base.reference_volts(env.min_codes, 10, np.array(base.FACTORS)[[0, 5]])
    other = base.reference_volts(env.max_codes, 10, np.array(base.FACTORS)[[0, 5]])
    assert base.same_bits(env.min_volts, np.minimum(volts, other))


def test_a_folder_opens_its_newest_run(run):
    older = run.folder / "2026-12-10 09-00-00.recording.json"
    older.write_text(run.index.read_text().replace('"files": [', '"files": [], "x": ['))
    rec = tr.open_recording(run.folder)
    assert rec.path == run.index and len(rec) == len(plain_codes(run))


def test_a_folder_without_an_index_opens_its_bin_files_by_name(run):
    run.index.unlink()
    rec = tr.open_recording(run.folder)
    assert [f.name for f in rec.files] == sorted(run.names)
    assert np.array_equal(rec.codes[:, 3], plain_codes(run)[:, 3])


@pytest.mark.parametrize("content", ["nothing", "other files"])
def test_a_folder_without_recordings_is_refused(tmp_path, content):
    if content == "other files":
        (tmp_path / "notes.txt").write_text("x")
    with pytest.raises(tr.RecordingError, match="holds no recording and no .bin file"):
        tr.open_recording(tmp_path)


@pytest.mark.parametrize("listed", [False, True], ids=["beside the index", "listed in the index"])
def test_a_recovered_file_is_read_with_its_run(run, listed):
    rng = np.random.default_rng(3)
    codes = rng.integers(-100, 100, size=(50, 8)).astype("<i2")
    name = "2026-12-11 14-30-04 (recovered).bin"
    codes.tofile(run.folder / name)
    sidecar = json.loads((run.folder / (run.names[-1] + ".json")).read_text())
    sidecar.update(file=name, cycles=50, bytes=800, sequence=4, losses=[], recovered=True,
                   first_cycle_index=sidecar["first_cycle_index"] + 40_012)
    (run.folder / (name + ".json")).write_text(json.dumps(sidecar))
    # Another run's recovered file stays out.
    other = dict(sidecar, run_id="run-2", file="x (recovered).bin")
    codes.tofile(run.folder / "x (recovered).bin")
    (run.folder / "x (recovered).bin.json").write_text(json.dumps(other))
    if listed:
        # As the next start lists it: after the last file, marked recovered.
        index = json.loads(Path(run.index).read_text())
        index["files"].append({"name": name, "sequence": 4, "first_cycle_index": sidecar["first_cycle_index"],
                               "cycles": 50, "first_cycle_utc": sidecar["first_cycle_utc"], "losses": [],
                               "pauses": [], "recovered": True})
        index["stored_cycles"] += 50
        Path(run.index).write_text(json.dumps(index))
    rec = tr.open_recording(run.index)
    assert [f.name for f in rec.files] == run.names + [name]
    assert np.array_equal(rec.codes[-50:], codes)
    assert rec.cycle_indices()[-1] == sidecar["first_cycle_index"] + 49


def test_pip_installs_the_reader_from_a_clone(tmp_path):
    # A copy of the folder: pip builds in the folder it is given.
    source = tmp_path / "clone"
    shutil.copytree(Path(__file__).resolve().parents[1], source,
                    ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info", "tests"))
    target = tmp_path / "site"
    subprocess.run([sys.executable, "-m", "pip", "install", "-q", "--no-build-isolation", "--no-deps",
                    "--no-index", "--target", str(target), str(source)],
                   check=True, cwd=tmp_path, env=dict(os.environ, PIP_NO_CACHE_DIR="1"))
    found = subprocess.run([sys.executable, "-c", "import trelvan_recording as tr; print(tr.__file__)"],
                           check=True, capture_output=True, text=True, cwd=tmp_path,
                           env=dict(os.environ, PYTHONPATH=str(target))).stdout
    assert Path(found.strip()).parent == target / "trelvan_recording"


def test_a_file_cut_short_while_open_is_an_error_not_wrong_rows(run):
    rec = tr.open_recording(run.index)
    os.truncate(run.folder / run.names[0], 50_000 * 16)
    with pytest.raises(tr.RecordingError, match="shorter than when it was opened"):
        rec.codes[:, 0]
