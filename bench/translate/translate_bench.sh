#!/usr/bin/env bash
# What a translation round costs, for the demo and for both rounds of the
# large workload (testroms/large): recomp's time, the C++ it writes per
# guest instruction, the time to compile it with the tree's own command
# (all cores in parallel: the wall time, and the sum of every unit's time),
# the linked program's size, and its headless frame rate interpreted and
# translated.
#
#   translate_bench.sh [--frames N] [--units N] [--workload BUILD] SRC BUILD [SRC BUILD ...]
#
# Each SRC BUILD pair is a source tree and its configured, built build
# directory (recomp and demo built); several pairs give a before/after
# table in one run, e.g. an older commit's worktree beside this one. Every
# tree translates the same inputs: the ROM sets and the miss file of the
# workload build (default: the first BUILD, which needs the large workload
# built). Each unit is compiled with the command that tree's build uses
# for the demo's units (`ninja -t commands demo`) and linked as the demo
# is linked, against that build's runtime. Prints one line per tree and
# case; nothing is written into the trees.
set -euo pipefail

frames=3000
units_large=16
workload=""
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --frames) frames=$2; shift 2 ;;
    --units) units_large=$2; shift 2 ;;
    --workload) workload=$2; shift 2 ;;
    *) echo "usage: translate_bench.sh [--frames N] [--units N] [--workload BUILD] SRC BUILD [SRC BUILD ...]" >&2; exit 2 ;;
  esac
done
if [[ $# -lt 2 || $(($# % 2)) -ne 0 ]]; then
  echo "usage: translate_bench.sh [--frames N] [--units N] [--workload BUILD] SRC BUILD [SRC BUILD ...]" >&2
  exit 2
fi
abs() { (cd "$1" && pwd); }
workload=$(abs "${workload:-$2}")
demo_roms="$workload/roms/demo"
large_roms="$workload/roms/large"
misses="$workload/generated/large/large.misses"
script_dir=$(abs "$(dirname "$0")")
demo_script="$(abs "$script_dir/../..")/demo/script.txt"
for f in "$demo_roms/demo-p1.p1" "$large_roms/demo-p1.p1" "$misses"; do
  if [[ ! -f $f ]]; then
    echo "error: $f missing: build the large workload in $workload first" >&2
    exit 1
  fi
done
jobs=$(nproc)
work=$(mktemp -d /tmp/translate_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# bench_case LABEL SRC BUILD CASE ROMS UNITS [MISSES]
bench_case() {
  local label=$1 src=$2 build=$3 name=$4 roms=$5 units=$6 miss=${7:-}
  local out="$work/$label-$name"
  mkdir -p "$out/obj"
  local recomp="$build/tools/recompiler/recomp"
  local args=(--game demo --rom-path "$roms" --units "$units" --out "$out")
  [[ -n $miss ]] && args+=(--misses "$miss")
  local t0 t1 line
  t0=$(now)
  line=$("$recomp" "${args[@]}" | tail -n1)
  t1=$(now)
  local recomp_s insns routines entries
  recomp_s=$(secs "$t0" "$t1")
  routines=$(sed -nE 's/.* ([0-9]+) routines.*/\1/p' <<<"$line")
  entries=$(sed -nE 's/.* ([0-9]+) entry points.*/\1/p' <<<"$line")
  insns=$(sed -nE 's/.* ([0-9]+) instructions.*/\1/p' <<<"$line")
  local bytes
  bytes=$(cat "$out"/*.cpp | wc -c)

  # The tree's own compile command for a demo unit, without its dependency
  # file flags; run from the build directory, as ninja runs it.
  local commands compile link
  commands=$(cd "$build" && ninja -t commands demo)
  compile=$(grep -E -- ' -c [^ ]*routines_00\.cpp$' <<<"$commands" | head -n1 |
            sed -E 's/ -MD//; s/ -MT [^ ]+//; s/ -MF [^ ]+//; s/ -o [^ ]+ -c [^ ]+$//')
  link=$(grep -E -- ' -o generated/demo/demo ' <<<"$commands" | head -n1)
  if [[ -z $compile || -z $link ]]; then
    echo "error: no compile or link command for the demo in $build" >&2
    exit 1
  fi
  local t2 t3
  t2=$(now)
  ls "$out"/*.cpp | (cd "$build" && xargs -P "$jobs" -I{} bash -c '
      f={}; o='"$out"'/obj/$(basename "$f" .cpp).o
      s=$(date +%s.%N); '"$compile"' -o "$o" -c "$f" || exit 255
      e=$(date +%s.%N); echo "$s $e" > "$o.time"')
  t3=$(now)
  local compile_wall compile_sum
  compile_wall=$(secs "$t2" "$t3")
  compile_sum=$(cat "$out"/obj/*.time | awk '{ s += $2 - $1 } END { printf "%.2f", s }')

  # The demo's link line with our objects in place of the demo's routines
  # (linked directly or through a library of their own).
  local objs bin="$out/program"
  objs=$(ls "$out"/obj/*.o | tr '\n' ' ')
  link=$(sed -E 's#( )[^ ]*recompiled/(routines_[0-9]+|entry_table)\.cpp\.o#\1#g; s#( )[^ ]*libdemo_routines\.a#\1#g' <<<"$link")
  link=${link/ -o generated\/demo\/demo / $objs -o $bin }
  (cd "$build" && eval "${link#: && }" ) >/dev/null
  local size text
  size=$(stat -c %s "$bin")
  text=$(size -A "$bin" | awk '$1 == ".text" { print $2 }')

  local input=()
  [[ $name == demo ]] && input=(--input "$demo_script")
  # Best of three runs in each mode: the machine's other work only ever
  # slows a run down.
  local fi=0 fn=0 rate k mode
  for k in 1 2 3; do
    for mode in --interp ""; do
      t0=$(now)
      "$bin" --rom-path "$roms" --headless --mute $mode --frames "$frames" "${input[@]}" > "$out/run.txt" 2>&1
      t1=$(now)
      rate=$(awk -v a="$t0" -v b="$t1" -v n="$frames" 'BEGIN { printf "%.0f", n / (b - a) }')
      if [[ -n $mode ]]; then
        ((rate > fi)) && fi=$rate
      else
        ((rate > fn)) && fn=$rate
      fi
    done
  done
  local native
  native=$(sed -nE 's/.*\(([0-9.]+)% native\).*/\1/p' "$out/run.txt")

  printf '%-8s %-14s recomp %7.2f s  %5s routines %6s entries %6s insns  C++ %6.1f MB %5.0f B/insn  compile -j%s %7.2f s sum %8.2f s  binary %6.1f MB text %6.1f MB  interp %5s fps native %5s fps %5.1fx (%s%% native)\n' \
    "$label" "$name" "$recomp_s" "$routines" "$entries" "$insns" \
    "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" "$(awk -v b="$bytes" -v n="$insns" 'BEGIN { print b / n }')" \
    "$jobs" "$compile_wall" "$compile_sum" \
    "$(awk -v b="$size" 'BEGIN { print b / 1e6 }')" "$(awk -v b="$text" 'BEGIN { print b / 1e6 }')" \
    "$fi" "$fn" "$(awk -v a="$fi" -v b="$fn" 'BEGIN { print b / a }')" "$native"
  rm -rf "$out"
}

while [[ $# -gt 0 ]]; do
  src=$(abs "$1")
  build=$(abs "$2")
  shift 2
  label=$(git -C "$src" rev-parse --short HEAD 2>/dev/null || basename "$src")
  bench_case "$label" "$src" "$build" demo "$demo_roms" 8
  bench_case "$label" "$src" "$build" large-round1 "$large_roms" "$units_large"
  bench_case "$label" "$src" "$build" large-round2 "$large_roms" "$units_large" "$misses"
done
