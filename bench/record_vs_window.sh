#!/usr/bin/env bash
# trelvan-record against the window doing the same run, in the same
# benchmark run: the simulated module at 1 us on its real clock for SECONDS,
# auto-saves to a slow disk (every flush of a sample file sleeps 3 s, so
# that each file takes 3 s more to write; sidecars and indexes are not
# slowed), the two programs one after the other, REPETITIONS times. For
# each run: CPU seconds (user + system) and peak memory (maximum resident
# set) of the process from /usr/bin/time, and the cycles lost; then the
# medians and the recorder's ratios to the window. The floor (floor_run:
# the module read and its bytes written, nothing else) runs beside them:
# the simulated module makes its cycles inside the process that reads
# them, so its work is in every figure; the ratios above the floor are
# printed too.
# Usage: bench/record_vs_window.sh BUILD_DIR [SECONDS] [REPETITIONS]
set -euo pipefail
build="$(cd "$1" && pwd)"
seconds="${2:-60}"
reps="${3:-3}"
work=$(mktemp -d "${TMPDIR:-/var/tmp}/trelvan-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export SLOW_SYNC_MS=3000 SLOW_SYNC_MIN_BYTES=1000000
preload="$build/bench/libslow_sync.so"

measure() {  # NAME COMMAND...: one line "NAME cpu_s peak_kb wall_s lost"
  local name="$1"; shift
  rm -rf "$work/data"; mkdir "$work/data"
  /usr/bin/time -f "%U %S %M %e" -o "$work/time" env LD_PRELOAD="$preload" "$@" >"$work/out" 2>"$work/err" ||
    { cat "$work/err" >&2; echo "$name failed" >&2; exit 1; }
  read -r user sys peak wall <"$work/time"
  local lost
  if [ "$name" != record ]; then
    lost=$(awk '{print $2 "/" $4}' "$work/out")  # estimate / the module's count
  else
    lost=$(python3 -c 'import json,sys; s=json.load(open(sys.argv[1])); print(s["estimated_lost_cycles"], s["exit_status"], sep="/exit ")' "$work/out")
  fi
  echo "$name $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }') $peak $wall $lost"
}

echo "run cpu_s peak_kb wall_s lost"
for _ in $(seq 1 "$reps"); do
  QT_QPA_PLATFORM=offscreen measure window "$build/bench/window_run" "$work/data" "$seconds" | tee -a "$work/results"
  measure floor "$build/bench/floor_run" "$work/data" "$seconds" | tee -a "$work/results"
  measure record "$build/src/record/trelvan-record" --period 1us --duration "$seconds" --folder "$work/data" \
    --quiet --json | tee -a "$work/results"
done
python3 - "$work/results" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
med = {name: (statistics.median(float(r[1]) for r in rows if r[0] == name),
              statistics.median(float(r[2]) for r in rows if r[0] == name)) for name in ("window", "record", "floor")}
for name, (cpu, peak) in med.items():
    print(f"median {name}: cpu {cpu:.2f} s, peak {peak / 1024:.0f} MiB")
print(f"record/window: cpu {med['record'][0] / med['window'][0]:.2f}x, peak memory {med['record'][1] / med['window'][1]:.2f}x")
above = lambda name, i: med[name][i] - med["floor"][i]
print(f"above the floor, record/window: cpu {above('record', 0) / above('window', 0):.2f}x, "
      f"peak memory {above('record', 1) / above('window', 1):.2f}x")
PY
