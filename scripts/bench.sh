#!/usr/bin/env bash
# Builds the benchmarks and prints their figures as one table, measured on
# this machine in one run. Uses ../shared/bench68k when it is there.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target m68k_bench recomp_bench z80_bench ym2610_bench video_bench >/dev/null

m68k=$("$build/bench/m68k/m68k_bench" 2>&1 || true)
recomp=$("$build/bench/recompiler/recomp_bench" 2>&1 || true)
z80=$("$build/bench/z80/z80_bench" 2>&1 || true)
ym=$("$build/bench/ym2610/ym2610_bench" 2>&1 || true)
video=$("$build/bench/video/video_bench" 2>&1 || true)

# pick TEXT REGEX: the first capture of the first matching line, or "skipped".
pick() {
  local value
  value=$(printf '%s\n' "$1" | sed -nE "s/$2/\\1/p" | head -n1)
  printf '%s' "${value:-skipped}"
}

row() { printf '| %-44s | %-22s | %-16s |\n' "$1" "$2" "$3"; }

row "measure" "figure" "target"
row "--------------------------------------------" "----------------------" "----------------"
row "68000 interpreter, mix.s (best)" "$(pick "$m68k" '^mix +best +([0-9.]+ M instr\/s).*')" "60 M instr/s"
row "68000 interpreter, branchy.s (best)" "$(pick "$m68k" '^branchy +best +([0-9.]+ M instr\/s).*')" "75 M instr/s"
row "68000 recompiled, mix.s" "$(pick "$recomp" '^mix instructions +[0-9.]+ M i\/s +([0-9.]+ M i\/s).*')" ""
row "68000 recompiled, branchy.s" "$(pick "$recomp" '^branchy instructions +[0-9.]+ M i\/s +([0-9.]+ M i\/s).*')" ""
row "demo headless, --interp" "$(pick "$recomp" '^demo headless frames +([0-9]+ fps +[0-9.]+x).*')" ""
row "demo headless, mixed (recompiled)" "$(pick "$recomp" '^demo headless frames +[0-9]+ fps +[0-9.]+x +([0-9]+ fps +[0-9.]+x).*')" ""
row "demo with sound (--wav), --interp" "$(pick "$recomp" '^demo with sound \(--wav\) +([0-9]+ fps +[0-9.]+x).*')" ""
row "demo with sound (--wav), mixed (recompiled)" "$(pick "$recomp" '^demo with sound \(--wav\) +[0-9]+ fps +[0-9.]+x +([0-9]+ fps +[0-9.]+x).*')" ""
row "line renderer, crowded line" "$(pick "$video" '^ +crowded frame: +([0-9.]+ ns\/line).*')" "frame under 1 ms"
row "Z80 instructions" "$(pick "$z80" '^z80: ([0-9.]+ million instructions\/s).*')" "150 M/s"
row "YM2610 samples, busy chip (best)" "$(pick "$ym" '^ym2610 busy chip: ([0-9]+ samples\/s) best.*')" "2,200,000/s"
row "YM2610 samples, music chip (best)" "$(pick "$ym" '^ym2610 music chip: ([0-9]+ samples\/s) best.*')" ""
