#!/usr/bin/env bash
# Builds the benchmarks and prints their figures as one table, measured on
# this machine in one run. Uses ../shared/bench68k when it is there.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/callgrind.sh

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target m68k_bench recomp_bench z80_bench ym2610_bench video_bench >/dev/null
# The large workload (EMBER_LARGE_WORKLOAD) and what its translation costs;
# BASE_SRC and BASE_BUILD name an older tree and its build to measure
# beside this one (see bench/translate/translate_bench.sh).
translate=""
if ninja -C "$build" -t targets all 2>/dev/null | grep -q '^large:'; then
  cmake --build "$build" --target large demo recomp >/dev/null
  trees=(. "$build")
  if [[ -n ${BASE_SRC:-} && -n ${BASE_BUILD:-} ]]; then trees+=("$BASE_SRC" "$BASE_BUILD"); fi
  translate=$(bash bench/translate/translate_bench.sh --workload "$build" "${trees[@]}" 2>&1 || true)
fi

m68k=$("$build/bench/m68k/m68k_bench" 2>&1 || true)
recomp=$("$build/bench/recompiler/recomp_bench" 2>&1 || true)
z80=$("$build/bench/z80/z80_bench" 2>&1 || true)
ym=$("$build/bench/ym2610/ym2610_bench" 2>&1 || true)
video=$("$build/bench/video/video_bench" 2>&1 || true)
video_count=$(bash bench/video/count.sh "$build/bench/video/video_bench" 2>&1 || true)
cmake --build "$build" --target demo >/dev/null
frame_count=$(bash bench/demo/frame_count.sh "$build" 2>&1 || true)

# pick TEXT REGEX: the first capture of the first matching line, or "skipped".
pick() {
  local value
  value=$(printf '%s\n' "$1" | sed -nE "s/$2/\\1/p" | head -n1)
  printf '%s' "${value:-skipped}"
}

# per_unit BENCH CASE: host instructions per unit of a benchmark's fixed
# work (bench/BENCH --count CASE does it inside fixed_work and prints
# "CASE fixed work: N units"), counted by callgrind where it is installed.
per_unit() {
  command -v valgrind >/dev/null || { printf 'skipped: no valgrind'; return; }
  local out host work
  out=$(callgrind_run --toggle-collect='*fixed_work*' -- "$build/bench/$1" --count "$2" || true)
  host=$(callgrind_total "$out")
  work=$(pick "$out" "^$2 +fixed work: ([0-9]+) .*")
  if [[ $host =~ ^[0-9]+$ && $work =~ ^[0-9]+$ ]]; then
    awk -v h="$host" -v w="$work" 'BEGIN { printf "%.1f", h / w }'
  else
    printf skipped
  fi
}

row() { printf '| %-44s | %-22s | %-16s |\n' "$1" "$2" "$3"; }

row "measure" "figure" "target"
row "--------------------------------------------" "----------------------" "----------------"
row "68000 interpreter, mix.s (best)" "$(pick "$m68k" '^mix +best +([0-9.]+ M instr\/s).*')" "60 M instr/s"
row "68000 interpreter, branchy.s (best)" "$(pick "$m68k" '^branchy +best +([0-9.]+ M instr\/s).*')" "75 M instr/s"
row "68000 interpreter, mix.s, host instr/instr" "$(per_unit m68k/m68k_bench mix)" "40"
row "68000 interpreter, branchy.s, host instr/instr" "$(per_unit m68k/m68k_bench branchy)" ""
row "68000 interpreter, frame.s, host instr/instr" "$(per_unit m68k/m68k_bench frame)" ""
row "68000 recompiled, mix.s" "$(pick "$recomp" '^mix instructions +[0-9.]+ M i\/s +([0-9.]+ M i\/s).*')" ""
row "68000 recompiled, branchy.s" "$(pick "$recomp" '^branchy instructions +[0-9.]+ M i\/s +([0-9.]+ M i\/s).*')" ""
row "hand-over instruction vs interp-only, mix.s" "$(pick "$recomp" '^mix handed over +[0-9.]+ ns\/i +[0-9.]+ ns\/i +([0-9.]+x).*')" "1.25x"
row "hand-over instruction vs interp-only, branchy" "$(pick "$recomp" '^branchy handed over +[0-9.]+ ns\/i +[0-9.]+ ns\/i +([0-9.]+x).*')" "1.25x"
row "demo headless, --interp" "$(pick "$recomp" '^demo headless frames +([0-9]+ fps +[0-9.]+x).*')" ""
row "demo headless, mixed (recompiled)" "$(pick "$recomp" '^demo headless frames +[0-9]+ fps +[0-9.]+x +([0-9]+ fps +[0-9.]+x).*')" ""
row "demo with sound (--wav), --interp" "$(pick "$recomp" '^demo with sound \(--wav\) +([0-9]+ fps +[0-9.]+x).*')" ""
row "demo with sound (--wav), mixed (recompiled)" "$(pick "$recomp" '^demo with sound \(--wav\) +[0-9]+ fps +[0-9.]+x +([0-9]+ fps +[0-9.]+x).*')" ""
row "demo, host instr/frame, --interp" "$(pick "$frame_count" '^interp +([0-9]+) .*')" "2,200,000"
row "demo, host instr/frame, recompiled" "$(pick "$frame_count" '^translated +([0-9]+) .*')" "1,500,000"
row "line renderer, crowded line" "$(pick "$video" '^ +crowded frame: +([0-9.]+ ns\/line).*')" "frame under 1 ms"
row "renderer instr/line, crowded/shrunk/empty" "$(pick "$video_count" '^crowded +([0-9]+) .*') / $(pick "$video_count" '^shrunk +([0-9]+) .*') / $(pick "$video_count" '^empty +([0-9]+) .*')" "5,500 crowded"
row "Z80 instructions, runs (the board's way)" "$(pick "$z80" '^z80 runs: ([0-9.]+ million instructions\/s).*')" "150 M/s"
row "Z80 instructions, stepped" "$(pick "$z80" '^z80 stepped: ([0-9.]+ million instructions\/s).*')" ""
row "Z80 runs, host instr/instr" "$(per_unit z80/z80_bench run)" "90"
row "Z80 stepped, host instr/instr" "$(per_unit z80/z80_bench stepped)" ""
row "YM2610 samples, busy chip (best)" "$(pick "$ym" '^ym2610 busy chip: ([0-9]+ samples\/s) best.*')" "2,200,000/s"
row "YM2610 samples, music chip (best)" "$(pick "$ym" '^ym2610 music chip: ([0-9]+ samples\/s) best.*')" ""
row "YM2610 samples, ADPCM-only chip (best)" "$(pick "$ym" '^ym2610 ADPCM-only chip: ([0-9]+ samples\/s) best.*')" ""
row "YM2610 busy chip, host instr/sample" "$(per_unit ym2610/ym2610_bench busy)" "750"
row "YM2610 music chip, host instr/sample" "$(per_unit ym2610/ym2610_bench music)" ""
row "YM2610 ADPCM-only chip, host instr/sample" "$(per_unit ym2610/ym2610_bench adpcm)" "350"
row "YM2610 one sample a call, host instr/sample" "$(per_unit ym2610/ym2610_bench single)" ""

# One tree's figures for one translated case: recomp time and C++ per guest
# instruction, compile time, binary size, headless frame rates.
translate_rows() {
  local n=$1 case=$2 title=$3 tag=$4 line
  line=$(printf '%s\n' "$translate" | awk -v c="$case" '$2 == c' | sed -n "${n}p")
  row "$title$tag: recomp, C++ per guest insn" "$(pick "$line" '.* recomp +([0-9.]+ s).*'), $(pick "$line" '.* ([0-9]+ B\/insn).*')" ""
  row "$title$tag: compile $(pick "$line" '.* compile (-j[0-9]+).*') wall, sum" "$(pick "$line" '.* compile -j[0-9]+ +([0-9.]+ s) sum +([0-9.]+ s).*'), $(pick "$line" '.* sum +([0-9.]+ s).*')" ""
  row "$title$tag: binary (text)" "$(pick "$line" '.* binary +([0-9.]+ MB).*') ($(pick "$line" '.* text +([0-9.]+ MB).*'))" ""
  row "$title$tag: fps interp, translated" "$(pick "$line" '.* interp +([0-9]+) fps.*'), $(pick "$line" '.* native +([0-9]+ fps).*')" ""
}
if [[ -n $translate ]]; then
  for n in 1 2; do
    tag=""
    if [[ $n == 2 ]]; then
      [[ -n ${BASE_SRC:-} && -n ${BASE_BUILD:-} ]] || break
      tag=" (base)"
    fi
    translate_rows $n demo "demo" "$tag"
    translate_rows $n large-round1 "large round 1" "$tag"
    translate_rows $n large-round2 "large round 2" "$tag"
  done
fi
