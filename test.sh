#!/usr/bin/env bash
# Installs what is missing, builds Vextan and runs every test (unit, gui, e2e).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default -j "$(nproc)" "$@"
