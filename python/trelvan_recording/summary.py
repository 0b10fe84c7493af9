"""Summary files (`<file>.summary`): per block of 512 x 8**level cycles each
channel's minimum, maximum, sum and sum of squares, at every level up to one
block for the whole file; read whole and checked (`read_summary`), or mapped
for queries (`mapped_summary`)."""

from __future__ import annotations

import os
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from ._base import CHANNELS, RecordingError


SUMMARY_MAGIC = b"TRVLSUM\x1a"
SUMMARY_BASE_CYCLES = 512
SUMMARY_LEVEL_FACTOR = 8
_SUMMARY_RECORD = np.dtype([("min", "<i2"), ("max", "<i2"), ("sum", "<i8"), ("sum_squares", "<u8")])
_MASK = (1 << 64) - 1


def _summary_hash(*parts: tuple) -> int:
    """The 64-bit hash of the summary file's fingerprint and checksum: each
    part is ("word", int) or ("bytes", bytes)."""
    h = 0xCBF29CE484222325

    def word(w: int) -> None:
        nonlocal h
        h ^= w
        h = (h * 0x100000001B3) & _MASK
        h ^= h >> 29

    for kind, value in parts:
        if kind == "word":
            word(value)
            continue
        whole = len(value) // 8 * 8
        for w in np.frombuffer(value[:whole], dtype="<u8").tolist():
            word(w)
        rest = int.from_bytes(value[whole:], "little")
        word(rest ^ ((len(value) & 7) << 56))
    h ^= h >> 33
    h = (h * 0xFF51AFD7ED558CCD) & _MASK
    return h ^ (h >> 33)


def data_fingerprint(path: str | os.PathLike) -> int:
    """The fingerprint a summary holds of its .bin file: the hash of its size
    and its first and last 64 KiB."""
    path = Path(path)
    size = path.stat().st_size
    edge = min(size, 65536)
    with open(path, "rb") as f:
        head = f.read(edge)
        f.seek(size - edge)
        tail = f.read(edge)
    return _summary_hash(("word", size), ("bytes", head), ("bytes", tail))


@dataclass
class Summary:
    """A summary file read whole: `levels[l]` is a structured array of
    shape (blocks, 8) with the fields min, max (int16), sum (int64) and
    sum_squares (uint64); level l has blocks of 512 x 8**l cycles."""
    cycles: int
    data_bytes: int
    fingerprint: int
    levels: list

    def block_cycles(self, level: int) -> int:
        return SUMMARY_BASE_CYCLES * SUMMARY_LEVEL_FACTOR ** level


def read_summary(path: str | os.PathLike) -> Summary:
    """Reads `<file>.summary` (docs/recordings.md, "Summary file"), checking
    its magic, version, layout, size and checksum; raises RecordingError
    otherwise. Whether it matches its .bin: compare `data_bytes` with the
    file's size and `fingerprint` with data_fingerprint()."""
    path = Path(path)
    data = path.read_bytes()
    if len(data) < 64 or data[:8] != SUMMARY_MAGIC:
        raise RecordingError(f"{path.name}: not a summary file")
    version, header_bytes, channels, base, factor, levels = np.frombuffer(data[8:32], "<u4").tolist()
    cycles, data_bytes, fingerprint, checksum = np.frombuffer(data[32:64], "<u8").tolist()
    if version != 1:
        raise RecordingError(f"{path.name}: summary version {version}")
    if (header_bytes, channels, base, factor) != (64, CHANNELS, SUMMARY_BASE_CYCLES, SUMMARY_LEVEL_FACTOR):
        raise RecordingError(f"{path.name}: a summary of another layout")
    counts = [-(-cycles // (SUMMARY_BASE_CYCLES * SUMMARY_LEVEL_FACTOR ** l)) for l in range(levels)]
    if levels < 1 or counts[-1] > 1 or (levels > 1 and counts[-2] <= 1) or data_bytes // 16 != cycles:
        raise RecordingError(f"{path.name}: a summary whose counts do not agree")
    if len(data) != 64 + 160 * sum(counts):
        raise RecordingError(f"{path.name}: a summary of the wrong size")
    upper = 64 + 160 * counts[0]
    if _summary_hash(("bytes", data[:56]), ("bytes", data[upper:])) != checksum:
        raise RecordingError(f"{path.name}: a summary whose checksum does not match")
    result, at = [], 64
    for count in counts:
        result.append(np.frombuffer(data, _SUMMARY_RECORD, count * CHANNELS, at).reshape(count, CHANNELS))
        at += 160 * count
    return Summary(cycles, data_bytes, fingerprint, result)



_HEADER_BYTES = 64
_BLOCK_BYTES = _SUMMARY_RECORD.itemsize * CHANNELS


def _level_counts(cycles: int, levels: int) -> list[int]:
    return [-(-cycles // (SUMMARY_BASE_CYCLES * SUMMARY_LEVEL_FACTOR ** l)) for l in range(levels)]


def mapped_summary(bin_path: Path, size: int) -> list[np.ndarray] | None:
    """The levels of the summary beside `bin_path` (a file of `size` bytes)
    as read-only maps, or None when there is none that is true of the file.

    A summary written after its file (its time of change not older) and
    whose header, counts and size agree with the file is taken as it is:
    only the blocks a query needs are read. Any other one is read whole and
    taken only when its checksum and the file's fingerprint match."""
    path = Path(str(bin_path) + ".summary")
    try:
        summary_stat = path.stat()
        bin_stat = bin_path.stat()
        with open(path, "rb") as f:
            header = f.read(_HEADER_BYTES)
    except OSError:
        return None
    if len(header) < _HEADER_BYTES or header[:8] != SUMMARY_MAGIC:
        return None
    version, header_bytes, channels, base, factor, levels = np.frombuffer(header[8:32], "<u4").tolist()
    cycles, data_bytes = np.frombuffer(header[32:48], "<u8").tolist()
    if (version, header_bytes, channels, base, factor) != (
            1, _HEADER_BYTES, CHANNELS, SUMMARY_BASE_CYCLES, SUMMARY_LEVEL_FACTOR):
        return None
    if data_bytes != size or cycles != size // 16 or not 1 <= levels <= 64:
        return None
    counts = _level_counts(cycles, levels)
    if counts[-1] > 1 or (levels > 1 and counts[-2] <= 1):
        return None
    if summary_stat.st_size != _HEADER_BYTES + _BLOCK_BYTES * sum(counts):
        return None
    if summary_stat.st_mtime_ns < bin_stat.st_mtime_ns:
        try:
            whole = read_summary(path)
        except (RecordingError, OSError):
            return None
        if whole.data_bytes != size or whole.fingerprint != data_fingerprint(bin_path):
            return None
    if cycles == 0:
        return [np.zeros((0, CHANNELS), _SUMMARY_RECORD)]
    try:
        blocks = np.memmap(path, _SUMMARY_RECORD, mode="r", offset=_HEADER_BYTES,
                           shape=(sum(counts), CHANNELS))
    except (OSError, ValueError):
        return None
    result, at = [], 0
    for count in counts:
        result.append(blocks[at:at + count])
        at += count
    return result
