#!/usr/bin/env bash
# Gives the demo's ROM set emberdue's file names, so that the maintainer's
# loop (translate, rebuild, play with --dump-misses, translate again) can be
# tried without the game's files. The demo has one sprite pair and one
# sample file where emberdue reads three and two: the others are empty.
#
#   scripts/demo-as-emberdue.sh [BUILD_DIR]    (default: build)
#
# Reads BUILD_DIR/roms/demo (bash scripts/run-demo.sh, or the build target
# demo_roms, makes it) and writes BUILD_DIR/roms/emberdue.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
demo="$build/roms/demo"
out="$build/roms/emberdue"

if [[ ! -f "$demo/demo-p1.p1" ]]; then
  echo "error: $demo holds no demo ROM set (bash scripts/run-demo.sh builds it)" >&2
  exit 1
fi
mkdir -p "$out"
for part in p1.p1 p2.sp2 c1.c1 c2.c2 s1.s1 m1.m1 v1.v1; do
  cp "$demo/demo-$part" "$out/418-$part"
done
for name in 418-c3.c3 418-c4.c4 418-c5.c5 418-c6.c6 418-v2.v2; do
  : >"$out/$name"
done
cp "$demo/sp-s2.sp1" "$demo/sfix.sfix" "$demo/sm1.sm1" "$demo/000-lo.lo" "$out/"
echo "$out"
