#!/usr/bin/env bash
# What the scripted input costs per frame, for one or more builds of the
# demo side by side in one run. The script is the demo's own (demo/
# script.txt, which plays a round from frame 300 on) followed by N lines
# (default 2,000,000) of items that press nothing, one every ten frames
# covering six: every frame is covered by at most two items however long
# the script is, and what the game sees is the demo script alone.
#
#   script_bench.sh [--lines N] [--frames N] [--rounds N] [--callgrind] ROMS DEMO [DEMO ...]
#
# ROMS is the demo's ROM directory (BUILD/roms/demo), each DEMO a built demo
# program (BUILD/generated/demo/demo), e.g. an older commit's build beside
# this one. A frame's cost is the time of a headless run of --frames F
# minus that of --frames 0 (the script loaded, no frame run), over F; the
# same without the script shows what the frames cost on their own. Rounds
# alternate between the builds; the best and the median are printed. With
# --callgrind, host instructions per frame are counted the same way under
# valgrind (deterministic; on a tenth of the lines and frames, since
# valgrind is slow). Each build's WAV file and last picture of the script
# run, with the calendar clock held still (faketime, when installed), are
# compared with the first build's: every build must play the same game.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../callgrind.sh"

lines=2000000
frames=3000
rounds=3
callgrind=0
usage="usage: script_bench.sh [--lines N] [--frames N] [--rounds N] [--callgrind] ROMS DEMO [DEMO ...]"
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --lines) lines=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --callgrind) callgrind=1; shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
if [[ $# -lt 2 ]]; then
  echo "$usage" >&2
  exit 2
fi
roms=$1
shift
demos=("$@")
work=$(mktemp -d /tmp/script_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

demo_script="$(cd "$(dirname "$0")/../.." && pwd)/demo/script.txt"
make_script() {
  { cat "$demo_script"; awk -v n="$1" 'BEGIN { for (i = 0; i < n; ++i) printf "%d +++\n", 10 * i }'; } > "$2"
}
make_script "$lines" "$work/script.txt"
make_script $((lines / 10)) "$work/script-small.txt"

now() { date +%s.%N; }

# run_secs DEMO FRAMES [SCRIPT]: seconds of one headless run.
run_secs() {
  local args=(--rom-path "$roms" --headless --frames "$2")
  [[ -n ${3:-} ]] && args+=(--input "$3")
  local t0 t1
  t0=$(now)
  "$1" "${args[@]}" 2>/dev/null
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }'
}

# per_frame FULL EMPTY: milliseconds per frame from two runs' seconds.
per_frame() { awk -v a="$1" -v b="$2" -v f="$frames" 'BEGIN { printf "%.4f", (a - b) * 1000 / f }'; }

# stats MS...: "best median" of the values.
stats() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f %.3f", v[1], m }'
}

declare -A with_script without_script
for ((r = 0; r < rounds; ++r)); do
  for i in "${!demos[@]}"; do
    d=${demos[$i]}
    full=$(run_secs "$d" "$frames" "$work/script.txt")
    empty=$(run_secs "$d" 0 "$work/script.txt")
    bare=$(run_secs "$d" "$frames")
    bare_empty=$(run_secs "$d" 0)
    with_script[$i]+=" $(per_frame "$full" "$empty")"
    without_script[$i]+=" $(per_frame "$bare" "$bare_empty")"
  done
done

echo "script of $lines lines, $frames frames, $rounds rounds (ms per frame: best median)"
printf '%-60s %-22s %-22s %s\n' build "with the script" "without" "same output"
still=()
command -v faketime >/dev/null && still=(faketime -f "2026-01-02 03:04:05")
ref=""
for i in "${!demos[@]}"; do
  d=${demos[$i]}
  out="$work/out$i"
  mkdir -p "$out"
  "${still[@]}" "$d" --rom-path "$roms" --headless --frames "$frames" --input "$work/script.txt" \
    --wav "$out/a.wav" --screenshot "$((frames - 1)):$out/last.png" 2>/dev/null
  sum=$(cat "$out/a.wav" "$out/last.png" | md5sum | cut -d' ' -f1)
  [[ -z $ref ]] && ref=$sum
  # shellcheck disable=SC2086
  printf '%-60s %-22s %-22s %s\n' "$d" "$(stats ${with_script[$i]})" "$(stats ${without_script[$i]})" \
    "$([[ $sum == "$ref" ]] && echo yes || echo NO)"
done

if [[ $callgrind == 1 ]]; then
  small_frames=$((frames / 10 > 0 ? frames / 10 : 1))
  echo
  echo "callgrind: script of $((lines / 10)) lines, $small_frames frames (host instructions per frame)"
  # ir DEMO FRAMES [SCRIPT]: instructions of one run.
  ir() {
    local args=(--rom-path "$roms" --headless --frames "$2")
    [[ -n ${3:-} ]] && args+=(--input "$3")
    callgrind_total "$(callgrind_run -- "$1" "${args[@]}")"
  }
  for d in "${demos[@]}"; do
    full=$(ir "$d" "$small_frames" "$work/script-small.txt")
    empty=$(ir "$d" 0 "$work/script-small.txt")
    bare=$(ir "$d" "$small_frames")
    bare_empty=$(ir "$d" 0)
    printf '%-60s with the script %12d   without %12d\n' "$d" $(((full - empty) / small_frames)) \
      $(((bare - bare_empty) / small_frames))
  done
fi
