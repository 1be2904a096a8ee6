#!/usr/bin/env bash
# Builds the fuzz targets with clang-19 and libFuzzer (address and
# undefined-behaviour sanitizers on) into build-fuzz and runs each for a bounded
# time through CTest (ZELTRAV_FUZZ_SECONDS, 60 by default). A crash, leak,
# time-out or memory overrun fails; the input that caused it is kept as
# build-fuzz/fuzz_<target>-crash-* (or leak-, timeout-, oom-).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++-19 >/dev/null 2>&1; then
  echo "fuzz: clang++-19 not found (scripts/install-deps.sh installs it); fuzz targets not run" >&2
  exit 0
fi
BUILD_DIR="${ZELTRAV_FUZZ_BUILD_DIR:-build-fuzz}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 -DZELTRAV_FUZZ=ON \
  -DZELTRAV_FUZZ_SECONDS="${ZELTRAV_FUZZ_SECONDS:-60}"
cmake --build "$BUILD_DIR"
ctest --test-dir "$BUILD_DIR" -L fuzz --output-on-failure
