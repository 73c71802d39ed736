#!/usr/bin/env bash
# Builds the demo (the runtime, the translated demo and its ROM set from
# source; nothing else, so the first picture does not wait for the tests)
# and runs it: in a window when a display answers, otherwise headless for
# 600 frames of the scripted input, writing screenshots and a WAV file.
#
#   scripts/run-demo.sh [BUILD_DIR]      (default: build)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target demo

demo="$build/generated/demo/demo"
roms="$build/roms/demo"
if [[ ! -f "$roms/demo-p1.p1" ]]; then
  echo "error: the demo ROM set was not built (are the m68k and Z80 cross tools installed? see scripts/setup.sh)" >&2
  exit 1
fi

# The program itself judges whether a display answers (a DISPLAY left over
# from a forwarded session that is gone, a Wayland socket that is not
# there): its "error: no display: " line sends us to the headless run.
# Until the program's start line its standard error is held back, so that
# what the display libraries said on the way to that line is not shown
# either; from the start line on it is passed through as it comes.
reason="DISPLAY and WAYLAND_DISPLAY are unset"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  echo "Sky Duel demo: controls are listed in docs/demo.md; Esc or closing the window quits."
  why="$(mktemp)"
  trap 'rm -f "$why"' EXIT
  hold='
    started { print; fflush(); next }
    /^\[trelmor\] / { started = 1; for (i = 0; i < n; i++) print held[i]; print; fflush(); next }
    { held[n++] = $0 }
    END {
      if (started) exit
      for (i = 0; i < n; i++) if (held[i] ~ /^error: no display: /) { print held[i] > why; exit }
      for (i = 0; i < n; i++) print held[i]
    }'
  set +e
  # The filter ignores Ctrl-C, so the exit report the program prints after
  # one still gets through.
  { "$demo" --rom-path "$roms" 2>&1 >&3 3>&-; } 3>&1 | (trap '' INT; exec awk -v why="$why" "$hold" >&2)
  status=${PIPESTATUS[0]}
  set -e
  if [[ ! -s "$why" ]]; then
    exit "$status"
  fi
  reason="$(sed -e 's/^error: no display: //' -e 's/ (--headless runs without one)$//' "$why")"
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
echo "No display ($reason): ran 600 frames headless with the scripted input."
echo "Screenshots:"
for f in 40 200 450 599; do
  echo "  $out/frame-$f.png"
done
echo "Sound:"
echo "  $out/demo.wav"
