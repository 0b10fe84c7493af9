"""trelvan-recording's spectra against scipy.signal.welch on the same stretch
of a run recorded from the simulated module (its 1 kHz tone on AN1, its white
noise on AN8, at the 1 us period), read here with this package.

The run is written by the C++ tests (SpectrumFixture) into the folder that
TRELVAN_SPECTRUM_FIXTURE names; TRELVAN_RECORDING_PROGRAM names the program
(else the plain build's). scripts/test.sh sets both."""

import csv
import io
import json
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import trelvan_recording as tr

signal = pytest.importorskip("scipy.signal")

FIXTURE_VARIABLE = "TRELVAN_SPECTRUM_FIXTURE"
PROGRAM_VARIABLE = "TRELVAN_RECORDING_PROGRAM"
BUILT_PROGRAM = Path(__file__).resolve().parents[2] / "build" / "src" / "tool" / "trelvan-recording"

# The stretch, its segment, and the windows by both programs' names.
FIRST, LAST = 1000, 1000 + 300_000 - 1
SEGMENT = 8192
WINDOWS = {"hann": "hann", "blackman-harris": "blackmanharris", "flat-top": "flattop"}
CHANNELS = ["AN1", "AN8"]


@pytest.fixture(scope="module")
def run():
    folder = os.environ.get(FIXTURE_VARIABLE)
    if not folder:
        pytest.skip(f"{FIXTURE_VARIABLE} is not set")
    indexes = sorted(Path(folder).glob("*.recording.json"))
    if len(indexes) != 1:
        pytest.skip(f"{folder} holds no run index (the C++ fixture test wrote none)")
    program = Path(os.environ.get(PROGRAM_VARIABLE) or BUILT_PROGRAM)
    if not program.is_file():
        pytest.skip(f"no trelvan-recording at {program}")
    rec = tr.open_recording(indexes[0])
    volts = rec.volts(FIRST, LAST + 1).astype(np.float64)
    return program, indexes[0], volts


def spectrum(program, index, *options):
    """The command's CSV: frequencies and one column per channel."""
    done = subprocess.run([str(program), "spectrum", str(index), "--from", f"#{FIRST}", "--to", f"#{LAST}",
                           "--channels", ",".join(CHANNELS), "--segment", str(SEGMENT), *options],
                          capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    rows = list(csv.reader(io.StringIO(done.stdout)))
    return rows[0], np.array(rows[1:], dtype=np.float64)


@pytest.mark.parametrize("window", WINDOWS)
@pytest.mark.parametrize("scale,scaling", [("rms", "spectrum"), ("density", "density")])
def test_welch_as_scipy_computes_it(run, window, scale, scaling):
    program, index, volts = run
    header, table = spectrum(program, index, "--window", window, "--scale", scale)
    unit = "v_rms" if scale == "rms" else "v_per_sqrt_hz"
    assert header == ["frequency_hz"] + [f"{c}_{unit}" for c in CHANNELS]
    for k, channel in enumerate(CHANNELS):
        x = volts[:, int(channel[2:]) - 1]
        f, p = signal.welch(x, fs=1e6, window=WINDOWS[window], nperseg=SEGMENT, noverlap=SEGMENT // 2,
                            detrend="constant", scaling=scaling, return_onesided=True, average="mean")
        np.testing.assert_allclose(table[:, 0], f, rtol=1e-9)
        np.testing.assert_allclose(table[:, k + 1], np.sqrt(p), rtol=1e-4, err_msg=f"{channel} {window}")


def test_kept_mean_and_decibels(run):
    program, index, volts = run
    _, table = spectrum(program, index, "--keep-mean", "--scale", "dbv")
    for k, channel in enumerate(CHANNELS):
        x = volts[:, int(channel[2:]) - 1]
        _, p = signal.welch(x, fs=1e6, window="hann", nperseg=SEGMENT, noverlap=SEGMENT // 2, detrend=False,
                            scaling="spectrum")
        # 1e-4 relative in volts is 8.7e-4 dB.
        np.testing.assert_allclose(table[:, k + 1], 10 * np.log10(p), rtol=0, atol=8.7e-4, err_msg=channel)


def test_json_facts_and_the_tone_peak(run):
    program, index, volts = run
    done = subprocess.run([str(program), "spectrum", str(index), "--from", f"#{FIRST}", "--to", f"#{LAST}",
                           "--channels", "AN1", "--segment", str(SEGMENT), "--window", "flat-top",
                           "--format", "json", "--peaks", "3"],
                          capture_output=True, text=True, check=True)
    j = json.loads(done.stdout)
    assert j["format"] == "trelvan-spectrum" and j["version"] == 1
    w = signal.get_window("flattop", SEGMENT)
    assert j["coherent_gain"] == pytest.approx(w.sum() / SEGMENT, rel=1e-12)
    assert j["enbw_bins"] == pytest.approx(SEGMENT * (w ** 2).sum() / w.sum() ** 2, rel=1e-12)
    assert j["segments_used"] == (LAST - FIRST + 1 - SEGMENT) // (SEGMENT // 2) + 1
    assert j["segments_skipped"] == 0
    peak = j["channels"][0]["peaks"][0]
    assert peak["frequency_hz"] == pytest.approx(1000.0, abs=0.05 * j["bin_hz"])
    assert peak["v_rms"] == pytest.approx(1 / np.sqrt(2), rel=0.0116)  # 0.1 dB
    assert len(j["channels"][0]["values"]) == len(j["frequencies_hz"]) == SEGMENT // 2 + 1
