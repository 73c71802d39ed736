#!/usr/bin/env bash
# Builds everything (the runtime, the demo and its ROM set from source) and
# runs the demo: in a window when a display is there, otherwise headless
# for 600 frames of the scripted input, writing screenshots and a WAV file.
#
#   scripts/run-demo.sh [BUILD_DIR]      (default: build)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"

demo="$build/generated/demo/demo"
roms="$build/roms/demo"
if [[ ! -f "$roms/demo-p1.p1" ]]; then
  echo "error: the demo ROM set was not built (are the m68k and Z80 cross tools installed? see scripts/setup.sh)" >&2
  exit 1
fi

if [[ -n "${DISPLAY:-}" ]]; then
  echo "Sky Duel demo: keyboard controls are listed in docs/demo.md; close the window to quit."
  exec "$demo" --rom-path "$roms"
fi

out="$build/demo-output"
mkdir -p "$out"
shots=()
for f in 40 200 450 599; do
  shots+=(--screenshot "$f:$out/frame-$f.png")
done
"$demo" --rom-path "$roms" --headless --frames 600 --input "$root/demo/script.txt" \
  "${shots[@]}" --wav "$out/demo.wav"
echo
echo "No display: ran 600 frames headless with the scripted input."
echo "Screenshots:"
for f in 40 200 450 599; do
  echo "  $out/frame-$f.png"
done
echo "Sound:"
echo "  $out/demo.wav"
