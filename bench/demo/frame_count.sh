#!/usr/bin/env bash
# Host instructions per frame of the demo, in both modes: 600 frames of its
# scripted input, headless with its sound generated, counted by callgrind
# (deterministic, unlike the frame rates). The calendar clock shows on the
# demo's screen, so it is held still with faketime where that is installed.
#
#   bench/demo/frame_count.sh BUILD_DIR [FRAMES]   (default: 600)
set -euo pipefail

build=$1
frames=${2:-600}
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/bench/callgrind.sh"
demo="$build/generated/demo/demo"
if ! command -v valgrind >/dev/null; then
  echo "skipped: valgrind is not installed"
  exit 0
fi
if [[ ! -x $demo || ! -f $build/roms/demo/demo-p1.p1 ]]; then
  echo "skipped: the demo is not built"
  exit 0
fi
still=()
if command -v faketime >/dev/null; then still=(faketime -f '2026-01-01 12:00:00'); fi

for mode in translated interp; do
  flags=()
  [[ $mode == interp ]] && flags=(--interp)
  # faketime goes outside valgrind: inside, callgrind would count faketime
  # itself and not the demo it starts.
  log=$("${still[@]}" valgrind --tool=callgrind --callgrind-out-file=/dev/null "$demo" \
    --rom-path "$build/roms/demo" --headless --frames "$frames" --input "$root/demo/script.txt" \
    "${flags[@]}" 2>&1)
  total=$(callgrind_total "$log")
  printf '%-10s %10d host instructions/frame (%d frames%s)\n' "$mode" $((total / frames)) "$frames" \
    "${still:+, calendar held still}"
done
