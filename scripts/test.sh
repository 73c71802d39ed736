#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine if needed, builds everything and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build"
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=$?

# ctest names the skipped tests without saying why; each one's reason is the
# line GoogleTest printed under its "Skipped".
reasons="$(awk '/^\[ RUN      \] / { name = $4 }
                /: Skipped$/ { if ((getline reason) > 0) print "  " name ": " reason }' \
             "$build/Testing/Temporary/LastTest.log" | sort)"
if [[ -n "$reasons" ]]; then
  echo
  echo "Skipped, and why:"
  echo "$reasons"
fi
exit "$status"
