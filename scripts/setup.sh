#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev
  libunwind-dev libdw-dev
  libpng-dev
  ffmpeg
  xvfb xauth x11-utils libxtst-dev
  pulseaudio pulseaudio-utils
  binutils-m68k-linux-gnu gcc-m68k-linux-gnu
  z80asm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  echo "setup: all ${#packages[@]} packages are installed"
  exit 0
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "error: run as root to install: ${missing[*]}" >&2
  exit 1
fi
echo "setup: installing ${#missing[@]} packages (a few minutes on a fresh machine): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
echo "setup: apt-get update"
apt-get update -qq
echo "setup: apt-get install"
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
