#!/usr/bin/env bash
# Configures and builds Zeltrav into ./build (or $ZELTRAV_BUILD_DIR) with Ninja and ccache.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ZELTRAV_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${ZELTRAV_BUILD_TYPE:-RelWithDebInfo}" "$@"
cmake --build "$BUILD_DIR"
