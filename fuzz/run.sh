#!/usr/bin/env bash
# Runs each fuzz harness for a bounded time, starting from its committed seed corpus.
#
#   fuzz/run.sh [SECONDS_EACH] [HARNESS...]      (default: 20 s, every harness)
#
# FUZZ_BUILD_DIR  the fuzz preset's build (default: build-fuzz)
# FUZZ_WORK_DIR   where the grown corpora and findings go (default: a new temporary
#                 folder, removed when nothing was found); the seeds are only read
#
# An input that breaks an invariant or trips a sanitizer is a finding: it is kept as
# crash-*, leak-*, timeout-* or oom-* in the work folder, and the script exits 1.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
build=${FUZZ_BUILD_DIR:-build-fuzz}
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for seeds in fuzz/corpus/*/; do harnesses+=("$(basename "$seeds")"); done
fi

keep=1
work=${FUZZ_WORK_DIR:-}
if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/vextan-fuzz.XXXXXX")
  keep=0
fi

passed=0
failed=0
for name in "${harnesses[@]}"; do
  exe="$build/fuzz/fuzz_$name"
  if [ ! -x "$exe" ]; then
    echo "fuzz: $exe is missing (cmake --preset fuzz && cmake --build --preset fuzz)" >&2
    failed=$((failed + 1))
    continue
  fi
  mkdir -p "$work/$name/corpus" "$work/$name/findings"
  log="$work/$name/log"
  status=0
  "$exe" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=1024 \
    -print_final_stats=1 -artifact_prefix="$work/$name/findings/" \
    "$work/$name/corpus" "fuzz/corpus/$name" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  corpus=$(find "$work/$name/corpus" -type f | wc -l)
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $name passed: ${runs:-?} runs in ${seconds} s, $corpus inputs in its grown corpus"
    passed=$((passed + 1))
  else
    echo "fuzz: $name FAILED (exit $status) after ${runs:-?} runs; findings in $work/$name/findings"
    grep -E "invariant broken|ERROR: |SUMMARY: " "$log" | head -5 | sed 's/^/  /'
    failed=$((failed + 1))
    keep=1
  fi
done

if [ "$keep" -eq 0 ]; then rm -rf "$work"; else echo "fuzz: corpora and logs in $work"; fi
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
