#!/usr/bin/env bash
# Host instructions the line renderer spends per line and per 224-line
# frame of each bench scene, counted by callgrind (deterministic, unlike
# the timed figures), one valgrind run per scene.
#
#   bench/video/count.sh VIDEO_BENCH [SCENE...]   (default: crowded shrunk empty blank)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../callgrind.sh"

bench=$1
shift
scenes=("$@")
[[ ${#scenes[@]} -gt 0 ]] || scenes=(crowded shrunk empty blank)
if ! command -v valgrind >/dev/null; then
  echo "skipped: valgrind is not installed"
  exit 0
fi

for scene in "${scenes[@]}"; do
  log=$(callgrind_run --toggle-collect=video_bench_counted_frames -- "$bench" --count "$scene")
  total=$(callgrind_total "$log")
  lines=$(printf '%s\n' "$log" | sed -nE 's/^counted [a-z]+: ([0-9]+) frames of ([0-9]+) lines.*/\1 \2/p')
  read -r frames per_frame <<<"$lines"
  printf '%-9s %8d host instructions/line %10d /frame\n' "$scene" $((total / (frames * per_frame))) \
    $((total / frames))
done
