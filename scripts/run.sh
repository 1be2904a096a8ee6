#!/usr/bin/env bash
# Installs what is missing, builds Zeltrav and starts it; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
exec "./${ZELTRAV_BUILD_DIR:-build}/zeltrav" "$@"
