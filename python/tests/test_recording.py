"""trelvan_recording on small recordings written here key by key as
docs/recordings.md describes them, and on one the program itself wrote (when
TRELVAN_RECORDING_FIXTURE names its folder)."""

import json
import os
import re
import warnings
from dataclasses import dataclass
from pathlib import Path

import numpy as np
import pytest

import trelvan_recording as tr

STARTED = np.datetime64("2026-12-11T14:30:00.000001", "us")
INDEX_NAME = "2026-12-11 14-30-00.recording.json"
# Decimals as a writer prints float32 values: some exact, some not (1.1, 3.3, 0.1).
FACTORS = [1, 0.5, -2.5, 1.1, 3.3, 0.001, 7.25, 0.1]

# The run: (name, cycles, losses as (row, cycles)). The second file loses 100
# cycles before its row 2, the third 50 before its row 0; 30 more are lost
# after the third file's last row.
RUN = [
    ("2026-12-11 14-30-01.bin", 5, []),
    ("2026-12-11 14-30-02.bin", 6, [(2, 100)]),
    ("2026-12-11 14-30-03.bin", 4, [(0, 50)]),
]
LOSSES_AFTER_LAST_FILE = [(4, 30)]
SETTINGS = {"mode_bits": 1, "trig_bits": 1, "io_type": 0, "main_channel": 0, "period": 4,
            "period_unit": "us", "oversampling": 0, "range_volts": 10, "trig_vol_mv": 0,
            "max_cycles": 0, "record": "00" * 20}


@dataclass
class Written:
    folder: Path
    index: Path
    names: list
    codes: np.ndarray    # every stored cycle, in file order
    indices: np.ndarray  # each stored cycle's index in the run (lost ones counted)
    period_us: float | None


def cycle_numbers(codes):
    """The test pattern's number of each cycle: AN7 the high, AN8 the low 16 bits."""
    codes = np.asarray(codes)
    return ((codes[:, 6].view(np.uint16).astype(np.int64) << 16)
            | codes[:, 7].view(np.uint16).astype(np.int64))


def utc_text(t):
    return str(t.astype("datetime64[us]")) + "Z"


def write_recording(folder, *, period_us=4.0, full_scale=10, trigger_mode="period"):
    """Writes RUN as a run's files, sidecars and index, cycles carrying the
    test pattern's numbers in AN7:AN8 and random codes (the extremes in the
    first row) elsewhere."""
    rng = np.random.default_rng(25)
    due = 0  # the run's count of cycles that fell due
    entries, all_codes, all_indices = [], [], []
    for sequence, (name, cycles, losses) in enumerate(RUN, 1):
        first = due
        lost_at = dict(losses)
        indices = []
        for row in range(cycles):
            due += lost_at.get(row, 0)
            indices.append(due)
            due += 1
        indices = np.array(indices, dtype=np.int64)
        codes = rng.integers(-32768, 32768, size=(cycles, 8)).astype("<i2")
        codes[0, :6] = [-32768, 32767, -1, 0, 1, -32767]
        codes[:, 6] = (indices >> 16).astype(np.uint16).view(np.int16)
        codes[:, 7] = (indices & 0xFFFF).astype(np.uint16).view(np.int16)
        codes.tofile(folder / name)
        if period_us is None:
            first_utc = utc_text(STARTED + np.timedelta64(1000 * sequence, "us"))
        else:
            # A run's first cycle falls due one period after the FIFO's start.
            first_utc = utc_text(STARTED + np.timedelta64(round((first + 1) * period_us), "us"))
        loss_list = [{"row": r, "cycles": c} for r, c in losses]
        sidecar = {
            "format": "trelvan-sample-file", "version": 1, "file": name, "content": "codes",
            "layout": {"sample_type": "int16le", "channels": 8, "interleaved": True,
                       "bytes_per_cycle": 16},
            "cycles": cycles, "bytes": cycles * 16, "full_scale_volts": full_scale,
            "factors": FACTORS,
            "conversion": "volts = float32(float32(code) * float32(full_scale_volts / 32768))"
                          " * float32(factor)",
            "settings": SETTINGS, "trigger_mode": trigger_mode, "period_us": period_us,
            "sample_rate_hz": None if period_us is None else 1e6 / period_us,
            "first_cycle_index": first, "first_cycle_utc": first_utc,
            "first_cycle_time_source": "read_time" if period_us is None else "fifo_start_plus_index",
            "losses": loss_list, "module_versions": ["FW 1.2", "LIB 3.4"],
            "program_version": "0.9", "run_id": "run-1", "sequence": sequence,
        }
        (folder / (name + ".json")).write_text(json.dumps(sidecar, indent=1))
        entries.append({"name": name, "sequence": sequence, "first_cycle_index": first,
                        "cycles": cycles, "first_cycle_utc": first_utc, "losses": loss_list})
        all_codes.append(codes)
        all_indices.append(indices)
    index = {
        "format": "trelvan-recording", "version": 1, "run_id": "run-1", "state": "ended",
        "started_utc": utc_text(STARTED), "ended_utc": "2026-12-11T14:31:00.000000Z",
        "settings": SETTINGS, "full_scale_volts": full_scale, "factors": FACTORS,
        "trigger_mode": trigger_mode, "period_us": period_us,
        "sample_rate_hz": None if period_us is None else 1e6 / period_us,
        "module_versions": ["FW 1.2", "LIB 3.4"], "program_version": "0.9",
        "files": entries, "stored_cycles": sum(c for _, c, _ in RUN),
        "estimated_lost_cycles": 180,
        "losses_after_last_file": [{"row": r, "cycles": c} for r, c in LOSSES_AFTER_LAST_FILE],
    }
    (folder / INDEX_NAME).write_text(json.dumps(index, indent=1))
    return Written(folder, folder / INDEX_NAME, [n for n, _, _ in RUN],
                   np.concatenate(all_codes), np.concatenate(all_indices), period_us)


def edit_json(path, change):
    document = json.loads(path.read_text())
    change(document)
    path.write_text(json.dumps(document))


def reference_volts(codes, full_scale, factors):
    """The conversion step by step: a product of two float32 values is exact
    in float64, so rounding it to float32 is float32 multiplication."""
    code = np.asarray(codes).astype(np.float64)
    scale = float(np.float32(full_scale / 32768))
    factor = np.array(factors, dtype=np.float64).astype(np.float32).astype(np.float64)
    step1 = (code * scale).astype(np.float32).astype(np.float64)
    return (step1 * factor).astype(np.float32)


def same_bits(a, b):
    a, b = np.asarray(a, dtype=np.float32), np.asarray(b, dtype=np.float32)
    return a.shape == b.shape and np.array_equal(a.view(np.uint32), b.view(np.uint32))


@pytest.fixture
def run(tmp_path):
    return write_recording(tmp_path)


# --- Files and codes ---------------------------------------------------------


def test_the_run_lists_its_files_in_order(run):
    rec = tr.open_recording(run.index)
    assert [f.name for f in rec.files] == run.names
    assert [f.first_row for f in rec.files] == [0, 5, 11]
    assert [f.sequence for f in rec.files] == [1, 2, 3]
    assert len(rec) == rec.cycles == len(rec.codes) == 15
    assert rec.codes.shape == (15, 8) and rec.codes.dtype == np.int16
    assert (rec.run_id, rec.state, rec.trigger_mode) == ("run-1", "ended", "period")
    assert rec.has_metadata and rec.settings == SETTINGS


@pytest.mark.parametrize("key", [
    slice(None), slice(3, 8), slice(4, 12), slice(0, 15), slice(-3, None), slice(2, 14, 4),
    slice(13, 1, -3), slice(5, 5), slice(20, 30), 0, 5, 10, 11, -1, -15,
    (slice(2, 9), 6), (slice(2, 9), slice(6, 8)), (10, 7), (slice(None),),
])
def test_codes_index_across_file_boundaries(run, key):
    rec = tr.open_recording(run.index)
    got = rec.codes[key]
    assert np.asarray(got).dtype == np.int16
    np.testing.assert_array_equal(got, run.codes[key])


@pytest.mark.parametrize("row", [15, -16])
def test_codes_rows_outside_raise_index_error(run, row):
    with pytest.raises(IndexError):
        tr.open_recording(run.index).codes[row]


def test_codes_are_mapped_not_copied(run):
    rec = tr.open_recording(run.index)
    assert all(isinstance(part, np.memmap) for part in rec.codes.parts)
    assert np.shares_memory(rec.codes[6:9], rec.codes.parts[1])
    assert np.shares_memory(rec.codes[12], rec.codes.parts[2])
    np.testing.assert_array_equal(np.asarray(rec.codes), run.codes)


@pytest.mark.parametrize("opened", ["bin", "sidecar"])
@pytest.mark.parametrize("file", [0, 1, 2])
def test_one_file_of_the_run_alone(run, opened, file):
    # A file copied elsewhere with its sidecar says what the run says of its rows.
    name = run.names[file]
    path = run.folder / (name if opened == "bin" else name + ".json")
    alone = tr.open_recording(path)
    whole = tr.open_recording(run.index)
    lo, hi = whole.files[file].first_row, whole.files[file].first_row + whole.files[file].cycles
    assert [f.name for f in alone.files] == [name] and alone.kind == "sidecar"
    np.testing.assert_array_equal(alone.codes[:], run.codes[lo:hi])
    assert same_bits(alone.volts(), whole.volts(lo, hi))
    np.testing.assert_array_equal(alone.seconds(), whole.seconds(lo, hi))
    np.testing.assert_array_equal(alone.utc(), whole.utc(lo, hi))
    assert [(l.row, l.cycles) for l in alone.losses] == RUN[file][2]


def test_a_renamed_pair_opens_by_its_own_names(run):
    name = run.names[1]
    (run.folder / name).rename(run.folder / "copy.bin")
    (run.folder / (name + ".json")).rename(run.folder / "copy.bin.json")
    rec = tr.open_recording(run.folder / "copy.bin.json")
    assert rec.files[0].name == "copy.bin" and len(rec) == 6


def test_a_text_file_is_listed_not_mapped(tmp_path):
    # A .txt Save As holds volts as text: its sidecar's facts are read, its
    # rows are not codes.
    text = tmp_path / "saved.txt"
    text.write_text("AN1 AN2\n1.0 2.0\n")
    sidecar = {"format": "trelvan-sample-file", "version": 1, "file": "saved.txt",
               "content": "volts_text", "layout": {"sample_type": "int16le", "channels": 8,
                                                   "interleaved": True, "bytes_per_cycle": 16},
               "cycles": 1, "bytes": text.stat().st_size, "full_scale_volts": 5,
               "factors": [1] * 8, "settings": SETTINGS, "trigger_mode": "none",
               "period_us": None, "sample_rate_hz": None, "first_cycle_index": None,
               "first_cycle_utc": None, "first_cycle_time_source": "unknown",
               "losses": [{"row": 1, "cycles": 3}], "run_id": None, "sequence": None}
    (tmp_path / "saved.txt.json").write_text(json.dumps(sidecar))
    for path in (text, tmp_path / "saved.txt.json"):
        rec = tr.open_recording(path)
        assert [f.name for f in rec.files] == [f.name for f in rec.text_files] == ["saved.txt"]
        assert rec.files[0].content == "volts_text" and not rec.files[0].mapped
        assert len(rec.codes) == 0 and rec.volts().shape == (0, 8)
        assert rec.losses == [tr.Loss("saved.txt", 1, None, 3)]
        assert rec.full_scale_volts == 5


# --- Volts ---------------------------------------------------------------------


@pytest.mark.parametrize("full_scale", [5, 10])
def test_volts_are_the_conversion_bit_for_bit(tmp_path, full_scale):
    run = write_recording(tmp_path, full_scale=full_scale)
    rec = tr.open_recording(run.index)
    expected = reference_volts(run.codes, full_scale, FACTORS)
    # The order of the roundings matters for these factors.
    one_rounding = (run.codes.astype(np.float64) * (full_scale / 32768)
                    * np.array(FACTORS)).astype(np.float32)
    assert not same_bits(one_rounding, expected)
    got = rec.volts()
    assert got.dtype == np.float32 and got.shape == (15, 8)
    assert same_bits(got, expected)
    assert same_bits(rec.volts(4, 12), expected[4:12])
    assert same_bits(rec.volts(-2), expected[-2:])


# --- Times ---------------------------------------------------------------------


@pytest.mark.parametrize("period_us", [4.0, 2.5, 1000.0])
def test_times_count_the_lost_cycles(tmp_path, period_us):
    run = write_recording(tmp_path, period_us=period_us)
    rec = tr.open_recording(run.index)
    # The test pattern in AN7:AN8 is each stored cycle's true index.
    np.testing.assert_array_equal(run.indices, cycle_numbers(run.codes))
    np.testing.assert_array_equal(rec.cycle_indices(), run.indices)
    np.testing.assert_array_equal(rec.seconds(), run.indices * period_us / 1e6)
    np.testing.assert_array_equal(rec.seconds(6, 12), (run.indices * period_us / 1e6)[6:12])
    utc = rec.utc()
    assert utc.dtype == np.dtype("datetime64[us]")
    # Each file's first_cycle_utc is a whole microsecond: a fractional
    # period may put a row 1 us from the FIFO's start plus its index's time.
    late = (utc - STARTED).astype(np.int64) - (run.indices + 1) * period_us
    assert np.all(np.abs(late) <= (0 if period_us.is_integer() else 1)), late
    assert rec.sample_rate_hz == 1e6 / period_us


def test_losses_with_their_positions(run):
    rec = tr.open_recording(run.index)
    assert rec.losses == [tr.Loss(run.names[1], 2, 7, 100), tr.Loss(run.names[2], 0, 11, 50)]
    assert rec.losses_after_last_file == [tr.Loss(run.names[2], 4, 15, 30)]


def test_outside_the_period_mode_there_are_no_row_times(tmp_path):
    run = write_recording(tmp_path, period_us=None, trigger_mode="io")
    rec = tr.open_recording(run.index)
    assert rec.period_us is None and rec.sample_rate_hz is None
    assert rec.files[1].first_cycle_utc == STARTED + np.timedelta64(2000, "us")
    for times in (rec.seconds, rec.utc, tr.open_recording(run.folder / run.names[0]).utc):
        with pytest.raises(tr.RecordingError, match="Period mode"):
            times()
    np.testing.assert_array_equal(rec.cycle_indices(), run.indices)


# --- A .bin without sidecar ------------------------------------------------------


def test_a_bin_without_sidecar_takes_its_conversion_as_arguments(tmp_path):
    codes = np.array([[-32768, 32767, -1, 0, 1, 2, 3, 4]] * 3, dtype="<i2")
    codes.tofile(tmp_path / "plain.bin")
    rec = tr.open_recording(tmp_path / "plain.bin")
    assert not rec.has_metadata and rec.metadata is None and rec.kind == "file"
    assert rec.full_scale_volts == 10 and rec.run_id is None
    assert same_bits(rec.volts(), reference_volts(codes, 10, [1] * 8))
    with pytest.raises(tr.RecordingError, match="period_us"):
        rec.seconds()

    rec = tr.open_recording(tmp_path / "plain.bin", full_scale_volts=5, factors=FACTORS,
                            period_us=2)
    assert same_bits(rec.volts(), reference_volts(codes, 5, FACTORS))
    np.testing.assert_array_equal(rec.seconds(), [0, 2e-6, 4e-6])
    with pytest.raises(tr.RecordingError, match="UTC"):
        rec.utc()


def test_arguments_replace_the_metadata(run):
    rec = tr.open_recording(run.folder / run.names[0], full_scale_volts=5, factors=[2] * 8)
    assert same_bits(rec.volts(), reference_volts(run.codes[:5], 5, [2] * 8))


@pytest.mark.parametrize("arguments", [
    {"factors": [1] * 7}, {"full_scale_volts": 0}, {"period_us": -1.0},
])
def test_bad_arguments_are_refused(run, arguments):
    with pytest.raises(ValueError):
        tr.open_recording(run.index, **arguments)


def test_an_empty_bin_has_no_rows(tmp_path):
    (tmp_path / "empty.bin").write_bytes(b"")
    rec = tr.open_recording(tmp_path / "empty.bin")
    assert len(rec) == 0 and rec.codes[:].shape == (0, 8) and rec.volts().shape == (0, 8)


# --- Newer and broken files ------------------------------------------------------


def add_unknown_keys(document):
    document["added_later"] = {"anything": [1, 2]}
    for item in document.get("files", []) + document.get("losses", []):
        item["note"] = "x"
    if "layout" in document:
        document["layout"]["endianness_note"] = "little"
    for item in document.get("files", []):
        for loss in item["losses"]:
            loss["confidence"] = 0.5


@pytest.mark.parametrize("which", ["index", "sidecar"])
def test_unknown_keys_are_ignored(run, which):
    path = run.index if which == "index" else run.folder / (run.names[1] + ".json")
    before = tr.open_recording(path)
    expected = (before.codes[:], before.volts(), before.utc(), before.losses)
    edit_json(path, add_unknown_keys)
    after = tr.open_recording(path)
    np.testing.assert_array_equal(after.codes[:], expected[0])
    assert same_bits(after.volts(), expected[1])
    np.testing.assert_array_equal(after.utc(), expected[2])
    assert after.losses == expected[3]


@pytest.mark.parametrize("which", ["index", "sidecar"])
def test_a_newer_version_is_read_with_a_warning(run, which):
    path = run.index if which == "index" else run.folder / (run.names[2] + ".json")

    def newer(document):
        document["version"] = 2
        add_unknown_keys(document)
    edit_json(path, newer)
    with pytest.warns(tr.RecordingWarning, match=re.escape(path.name) + ".*version 2"):
        rec = tr.open_recording(path)
    assert rec.version == 2
    assert same_bits(rec.volts(), reference_volts(rec.codes[:], 10, FACTORS))
    assert rec.losses[-1].cycles == 50


def set_key(key, value, where=None):
    def change(document):
        target = document if where is None else where(document)
        target[key] = value
    return change


def drop_key(key, where=None):
    def change(document):
        del (document if where is None else where(document))[key]
    return change


def second_file(document):
    return document["files"][1]


def write_bytes(data):
    return lambda path: path.write_bytes(data)


def json_change(change):
    return lambda path: edit_json(path, change)


def append_bytes(count):
    return lambda path: path.write_bytes(path.read_bytes() + b"\0" * count)


INDEX, SIDECAR, BIN = "index", "sidecar", "bin"

BROKEN = [
    # (what, the file broken, how, the file the error names)
    ("truncated JSON", INDEX, write_bytes(b'{"format": "trelvan-recording", "vers'), INDEX),
    ("empty file", SIDECAR, write_bytes(b""), SIDECAR),
    ("not UTF-8", INDEX, write_bytes(b'{"format": "\xff\xfe"}'), INDEX),
    ("an array, not an object", INDEX, write_bytes(b"[1, 2]"), INDEX),
    ("NaN", SIDECAR, write_bytes(b'{"format": "trelvan-sample-file", "version": NaN}'), SIDECAR),
    ("another format", SIDECAR, json_change(set_key("format", "other-format")), SIDECAR),
    ("version as text", INDEX, json_change(set_key("version", "1")), INDEX),
    ("version 0", SIDECAR, json_change(set_key("version", 0)), SIDECAR),
    ("no files", INDEX, json_change(drop_key("files")), INDEX),
    ("a file without cycles", INDEX, json_change(drop_key("cycles", second_file)), INDEX),
    ("a file named with a folder", INDEX, json_change(set_key("name", "../x.bin", second_file)), INDEX),
    ("a sidecar's file in a folder", SIDECAR, json_change(set_key("file", "sub/x.bin")), SIDECAR),
    ("a first cycle index too large", INDEX, json_change(set_key("first_cycle_index", 2**64, second_file)), INDEX),
    ("a file entry not an object", INDEX, json_change(lambda d: d["files"].append(3)), INDEX),
    ("seven factors", INDEX, json_change(set_key("factors", FACTORS[:7])), INDEX),
    ("a factor as text", SIDECAR, json_change(set_key("factors", ["1"] + FACTORS[1:])), SIDECAR),
    ("a factor beyond float32", SIDECAR, json_change(set_key("factors", [1e39] + FACTORS[1:])), SIDECAR),
    ("full scale as text", INDEX, json_change(set_key("full_scale_volts", "10")), INDEX),
    ("no full scale", SIDECAR, json_change(drop_key("full_scale_volts")), SIDECAR),
    ("cycles null", SIDECAR, json_change(set_key("cycles", None)), SIDECAR),
    ("cycles negative", SIDECAR, json_change(set_key("cycles", -1)), SIDECAR),
    ("cycles true", SIDECAR, json_change(set_key("cycles", True)), SIDECAR),
    ("no losses", SIDECAR, json_change(drop_key("losses")), SIDECAR),
    ("a loss beyond the rows", SIDECAR, json_change(set_key("losses", [{"row": 7, "cycles": 1}])), SIDECAR),
    ("a loss without cycles", INDEX, json_change(set_key("losses", [{"row": 1}], second_file)), INDEX),
    ("a period of 0", INDEX, json_change(set_key("period_us", 0)), INDEX),
    ("a UTC time without Z", SIDECAR, json_change(set_key("first_cycle_utc", "2026-12-11T14:30:00")), SIDECAR),
    ("a UTC time of month 13", INDEX, json_change(set_key("first_cycle_utc", "2026-13-11T14:30:00Z", second_file)), INDEX),
    ("bytes not cycles x 16", SIDECAR, json_change(set_key("bytes", 95)), SIDECAR),
    ("another sample type", SIDECAR, json_change(lambda d: d["layout"].update(sample_type="int32le")), SIDECAR),
    ("no layout", SIDECAR, json_change(drop_key("layout")), SIDECAR),
    ("unknown content", SIDECAR, json_change(set_key("content", "volts_binary")), SIDECAR),
    ("more cycles than the file", INDEX, json_change(set_key("cycles", 7, second_file)), BIN),
    ("a partial cycle", BIN, append_bytes(3), BIN),
    ("a sample file gone", BIN, lambda path: path.unlink(), INDEX),
]


@pytest.mark.parametrize("opened", [INDEX, BIN])
@pytest.mark.parametrize("what, broken, how, named", BROKEN, ids=[case[0] for case in BROKEN])
def test_a_broken_recording_raises_a_recording_error(run, what, broken, how, named, opened):
    paths = {INDEX: run.index, BIN: run.folder / run.names[1],
             SIDECAR: run.folder / (run.names[1] + ".json")}
    if opened == BIN and broken == INDEX:
        pytest.skip("a .bin opens with its sidecar, not the run's index")
    how(paths[broken])
    if opened == INDEX and broken == SIDECAR:
        tr.open_recording(paths[INDEX])  # the index holds all it needs
        return
    # A missing file: the error names the file that lists it.
    if opened == BIN and named == INDEX:
        named = SIDECAR
    with pytest.raises(tr.RecordingError, match=re.escape(paths[named].name)) as error:
        tr.open_recording(paths[opened])
    assert isinstance(error.value, ValueError)


ODD_VALUES = [None, "x", -1, 0, 2.5, 10**30, True, [], [1] * 8, {}, {"row": 0}]


def keys_of(document, where=()):
    """Every key path of a JSON document, nested objects and arrays too."""
    items = document.items() if isinstance(document, dict) else enumerate(document)
    for key, value in items:
        yield where + (key,)
        if isinstance(value, (dict, list)):
            yield from keys_of(value, where + (key,))


@pytest.mark.parametrize("which", ["index", "sidecar"])
def test_any_odd_value_is_read_or_refused_with_a_recording_error(run, which):
    # Each key in turn takes each odd value: the recording is read, or
    # refused with a RecordingError, never another exception.
    path = run.index if which == "index" else run.folder / (run.names[1] + ".json")
    original = json.loads(path.read_text())
    for key_path in list(keys_of(original)):
        for value in ODD_VALUES:
            document = json.loads(json.dumps(original))
            target = document
            for key in key_path[:-1]:
                target = target[key]
            target[key_path[-1]] = value
            path.write_text(json.dumps(document))
            try:
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore", tr.RecordingWarning)
                    rec = tr.open_recording(path)
                for read in (rec.volts, rec.cycle_indices, rec.seconds, rec.utc):
                    try:
                        read()
                    except tr.RecordingError:
                        pass
            except tr.RecordingError:
                pass
            except Exception as error:  # noqa: BLE001 - the fault this test is for
                pytest.fail(f"{key_path} = {value!r}: {type(error).__name__}: {error}")


def test_a_bin_alone_of_a_partial_cycle_raises(tmp_path):
    (tmp_path / "odd.bin").write_bytes(b"\0" * 33)
    with pytest.raises(tr.RecordingError, match=r"odd\.bin.*33 bytes"):
        tr.open_recording(tmp_path / "odd.bin")


def test_a_path_that_is_not_there_is_file_not_found(tmp_path):
    with pytest.raises(FileNotFoundError):
        tr.open_recording(tmp_path / "none.bin")


# --- A recording the program wrote -----------------------------------------------

FIXTURE_VARIABLE = "TRELVAN_RECORDING_FIXTURE"


def write_program_fixture(folder):
    """A run written here the way the program's test leaves one."""
    run = write_recording(folder)
    reference_volts(run.codes, 10, FACTORS).tofile(folder / "expected_volts.f32")
    losses = [{"file": name, "row": row, "cycles": cycles}
              for name, _, file_losses in RUN for row, cycles in file_losses]
    (folder / "expected_losses.json").write_text(json.dumps(losses))


@pytest.fixture(scope="module", params=["written here", "the program's"])
def program_recording(request, tmp_path_factory):
    # The run written here shows that the checks below pass on a recording
    # that keeps the contract.
    if request.param == "written here":
        folder = tmp_path_factory.mktemp("program")
        write_program_fixture(folder)
    else:
        folder = os.environ.get(FIXTURE_VARIABLE)
        if not folder:
            pytest.skip(f"{FIXTURE_VARIABLE} is not set")
    indexes = sorted(Path(folder).glob("*.recording.json"))
    if not indexes:
        pytest.skip(f"{folder} holds no run index (the program's fixture test wrote none)")
    assert len(indexes) == 1, indexes
    return Path(folder), tr.open_recording(indexes[0])


def loss_tolerance(cycles):
    """How far the program's loss estimate may be from the cycles dropped."""
    return max(0.01 * cycles, 2000)


def test_program_volts_bit_for_bit(program_recording):
    folder, rec = program_recording
    expected = np.fromfile(folder / "expected_volts.f32", dtype="<f4")
    assert expected.size % 8 == 0
    assert same_bits(rec.volts(), expected.reshape(-1, 8))


def test_program_losses_as_written(program_recording):
    folder, rec = program_recording
    expected = json.loads((folder / "expected_losses.json").read_text())
    assert [{"file": l.file, "row": l.row, "cycles": l.cycles} for l in rec.losses] == expected


def test_program_sidecars_agree_with_the_index(program_recording):
    folder, rec = program_recording
    assert rec.metadata["stored_cycles"] == len(rec)
    assert [f.sequence for f in rec.files] == list(range(1, len(rec.files) + 1))
    for f in rec.files:
        alone = tr.open_recording(f.path)
        assert alone.has_metadata, f.name
        assert alone.run_id == rec.run_id and alone.files[0].sequence == f.sequence
        assert (alone.files[0].cycles, alone.files[0].first_cycle_index) == (f.cycles, f.first_cycle_index)
        assert alone.files[0].first_cycle_utc == f.first_cycle_utc, f.name
        assert alone.files[0].losses == f.losses, f.name
        rows = slice(f.first_row, f.first_row + f.cycles)
        assert same_bits(alone.volts(), rec.volts(rows.start, rows.stop)), f.name
    if rec.trigger_mode == "period":
        started = np.datetime64(rec.metadata["started_utc"][:-1], "us")
        for f in rec.files:
            # The FIFO's start plus the file's first index, plus one, times
            # the period: a run's first cycle falls due one period after it.
            offset = (f.first_cycle_utc - started) / np.timedelta64(1, "us")
            assert abs(offset - (f.first_cycle_index + 1) * rec.period_us) <= 1, f.name


def test_program_rows_are_numbered_cycles(program_recording):
    _, rec = program_recording
    numbers = cycle_numbers(rec.codes[:])
    if len(numbers) == 0:
        pytest.skip("the recording stores no cycle")
    lost_before = np.zeros(len(numbers) + 1, dtype=np.int64)
    for loss in rec.losses:
        lost_before[loss.global_row] += loss.cycles
    # Consecutive stored cycles are numbered one apart but where a loss sits,
    # across files too; there the numbers jump by about the loss's count.
    steps = np.diff(numbers) - 1
    gap_rows = np.flatnonzero(lost_before[1:len(numbers)]) + 1
    plain = np.ones(len(steps), dtype=bool)
    plain[gap_rows - 1] = False
    assert np.all(steps[plain] == 0), np.flatnonzero(~(steps == 0) & plain)[:10]
    for row in gap_rows:
        assert abs(steps[row - 1] - lost_before[row]) <= loss_tolerance(lost_before[row]), row
    if lost_before[0]:
        assert abs(numbers[0] - lost_before[0]) <= loss_tolerance(lost_before[0])
    # Each row's index in the run is its number: exactly up to the first
    # loss, within the losses' tolerance after.
    indices = rec.cycle_indices()
    tolerance = np.cumsum([loss_tolerance(c) if c else 0 for c in lost_before[:-1]])
    assert np.all(np.abs(indices - numbers) <= tolerance), np.flatnonzero(
        np.abs(indices - numbers) > tolerance)[:10]


def test_program_summaries_describe_their_files(program_recording):
    """Each .bin's summary, read as docs/recordings.md lays it out, matches
    its file (size, fingerprint) and holds its blocks' minimum, maximum and
    sums at every level."""
    _, rec = program_recording
    files = [f for f in rec.files if f.mapped and Path(str(f.path) + ".summary").exists()]
    if not files:
        pytest.skip("no summaries beside the files (written here: the program writes them)")
    for f in files:
        summary = tr.read_summary(str(f.path) + ".summary")
        assert summary.data_bytes == f.path.stat().st_size, f.name
        assert summary.fingerprint == tr.data_fingerprint(f.path), f.name
        assert summary.cycles == f.cycles
        codes = np.fromfile(f.path, "<i2").reshape(-1, 8).astype(np.int64)
        for level, blocks in enumerate(summary.levels):
            starts = np.arange(0, len(codes), summary.block_cycles(level))
            assert len(blocks) == len(starts), (f.name, level)
            if len(starts) == 0:
                continue
            assert np.array_equal(blocks["min"], np.minimum.reduceat(codes, starts)), (f.name, level)
            assert np.array_equal(blocks["max"], np.maximum.reduceat(codes, starts)), (f.name, level)
            assert np.array_equal(blocks["sum"], np.add.reduceat(codes, starts)), (f.name, level)
            assert np.array_equal(blocks["sum_squares"].astype(np.int64),
                                  np.add.reduceat(codes * codes, starts)), (f.name, level)


def test_a_damaged_summary_is_refused(tmp_path):
    path = tmp_path / "x.bin.summary"
    for data in (b"", b"TRVLSUM\x1a" + bytes(56), b"x" * 64):
        path.write_bytes(data)
        with pytest.raises(tr.RecordingError):
            tr.read_summary(path)
