#!/usr/bin/env bash
# Installs what is missing, builds Zeltrav with its tests and runs the whole
# suite; window and GPU tests run on a virtual X display (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
BUILD_DIR="${ZELTRAV_BUILD_DIR:-build}"
xvfb-run -a -s "-screen 0 1280x800x24" \
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 300
