"""The JSON files of a recording (sidecars, run indexes): loaded, and read
key by key with every fault a RecordingError naming the file."""

from __future__ import annotations

import json
import math
import os
import re
import warnings
from pathlib import Path
from typing import Any

import numpy as np

from ._base import CHANNELS, KNOWN_VERSION, RecordingError, RecordingWarning


_MISSING = object()
_UTC_TEXT = re.compile(r"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d{1,6})?)Z")


def _reject_constant(name: str) -> Any:
    raise ValueError(f"{name} is not a JSON number")


def _load_json(path: Path) -> dict:
    try:
        data = path.read_bytes()
    except FileNotFoundError:
        raise
    except OSError as error:
        raise RecordingError(f"{path.name}: cannot be read ({error})") from error
    try:
        document = json.loads(data.decode("utf-8"), parse_constant=_reject_constant)
    except (UnicodeDecodeError, ValueError, RecursionError) as error:
        raise RecordingError(f"{path.name}: not valid JSON ({error})") from error
    if not isinstance(document, dict):
        raise RecordingError(f"{path.name}: not a JSON object")
    return document


class _Keys:
    """Typed access to one JSON object, every fault a RecordingError naming
    the file (and the object's place in it)."""

    def __init__(self, obj: Any, file: str, where: str = ""):
        self.file = file
        self.where = where
        if not isinstance(obj, dict):
            self._fail(f"{where or 'the document'} is not an object")
        self.obj = obj

    def _fail(self, message: str):
        raise RecordingError(f"{self.file}: {message}")

    def _name(self, key: str) -> str:
        return f"{self.where}.{key}" if self.where else key

    def _get(self, key: str, required: bool) -> Any:
        value = self.obj.get(key, _MISSING)
        if value is _MISSING and required:
            self._fail(f"the key '{self._name(key)}' is missing")
        return value

    def _typed(self, key, required, nullable, check, what):
        value = self._get(key, required)
        if value is _MISSING:
            return None
        if value is None:
            if nullable:
                return None
            self._fail(f"'{self._name(key)}' is null, not {what}")
        if not check(value):
            self._fail(f"'{self._name(key)}' is {json.dumps(value)[:40]}, not {what}")
        return value

    def integer(self, key, *, required=True, nullable=False, minimum=0) -> int | None:
        return self._typed(key, required, nullable,
                           lambda v: type(v) is int and minimum <= v < 2**62,
                           f"an integer >= {minimum}")

    def number(self, key, *, required=True, nullable=False, positive=False) -> float | None:
        def ok(v):
            return (type(v) in (int, float) and math.isfinite(v)
                    and (v > 0 or not positive))
        return self._typed(key, required, nullable, ok,
                           "a positive number" if positive else "a number")

    def text(self, key, *, required=True, nullable=False) -> str | None:
        return self._typed(key, required, nullable, lambda v: isinstance(v, str), "a string")

    def array(self, key, *, required=True, nullable=False) -> list | None:
        return self._typed(key, required, nullable, lambda v: isinstance(v, list), "an array")

    def file_name(self, key) -> str:
        name = self.text(key)
        if not name or name in (".", "..") or os.path.basename(name) != name or "\0" in name:
            self._fail(f"'{self._name(key)}' is {name!r}, not a file name")
        return name

    def mapping(self, key, *, required=True) -> dict | None:
        return self._typed(key, required, False, lambda v: isinstance(v, dict), "an object")

    def utc(self, key, *, required=True, nullable=True) -> np.datetime64 | None:
        text = self.text(key, required=required, nullable=nullable)
        if text is None:
            return None
        match = _UTC_TEXT.fullmatch(text)
        try:
            if match is None:
                raise ValueError(text)
            return np.datetime64(match.group(1), "us")
        except ValueError:
            self._fail(f"'{self._name(key)}' is {text!r}, not an ISO 8601 UTC time "
                       "ending in Z")

    def factors(self, key="factors") -> np.ndarray:
        values = self.array(key)
        if len(values) != CHANNELS or not all(
                type(v) in (int, float) and math.isfinite(v) for v in values):
            self._fail(f"'{self._name(key)}' is not an array of {CHANNELS} numbers")
        with np.errstate(over="ignore"):
            factors = np.array(values, dtype=np.float32)
        if not np.all(np.isfinite(factors)):
            self._fail(f"'{self._name(key)}' holds a number beyond float32's range")
        return factors

    def losses(self, key: str, cycles: int | None) -> list[tuple[int, int]]:
        """(row, cycles) pairs by row; rows within 0..cycles when given."""
        result = []
        for i, item in enumerate(self.array(key)):
            loss = _Keys(item, self.file, f"{self._name(key)}[{i}]")
            row = loss.integer("row")
            lost = loss.integer("cycles")
            if cycles is not None and row > cycles:
                self._fail(f"'{loss.where}.row' is {row}, beyond the file's {cycles} cycles")
            result.append((row, lost))
        result.sort(key=lambda pair: pair[0])
        return result

    def header(self, expected_format: str) -> int:
        found = self.text("format")
        if found != expected_format:
            self._fail(f"'format' is {found!r}, not {expected_format!r}")
        version = self.integer("version", minimum=1)
        if version > KNOWN_VERSION:
            warnings.warn(
                f"{self.file}: format version {version} is newer than this reader's "
                f"{KNOWN_VERSION}; reading the keys it knows",
                RecordingWarning, stacklevel=4)
        return version


