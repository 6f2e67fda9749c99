#!/usr/bin/env bash
# Fuzzes every harness for minutes rather than the seconds CI gives them. The grown
# corpora stay in the fuzz build (corpus-work/), so each run goes on from the last.
#
#   bench/fuzz.sh [SECONDS_EACH] [HARNESS...]    (default: FUZZ_SECONDS or 300 s)
#
# Builds the fuzz preset first unless FUZZ_BUILD_DIR names a build already made
# (the bench-fuzz target does that). Exits 1 when a harness found something.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-${FUZZ_SECONDS:-300}}
shift || true
if [ -z "${FUZZ_BUILD_DIR:-}" ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  export FUZZ_BUILD_DIR=build-fuzz
fi
export FUZZ_WORK_DIR=${FUZZ_WORK_DIR:-$FUZZ_BUILD_DIR/corpus-work}
exec fuzz/run.sh "$seconds" "$@"
