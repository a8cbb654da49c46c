#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite
# under a virtual X display. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
# No key repeats (-r), as on the displays of scripts/own-display.sh.
xvfb-run -a -s "-screen 0 1280x1024x24 -r" \
  ./scripts/in-x-session.sh ctest --test-dir build --output-on-failure -j"$(nproc)"
