#!/usr/bin/env bash
# scripts/test's stage times: each stage's time and the total, printed at the end of the script
# also when a stage fails.
# Usage: stage_times_test.sh SOURCE_DIR
set -euo pipefail
times=$1/scripts/stage-times.sh

# A script of two stages, the second failing; SECONDS is set to stand for the clock.
out=$(bash -c '
  set -e
  source "$1"
  SECONDS=0
  step "build"
  SECONDS=75
  step "tests"
  SECONDS=200
  false
' _ "$times") && { echo "FAIL: the failing stage did not fail the script" >&2; exit 1; }

expected='  1m15s  build
  2m05s  tests
  3m20s  total'
report=$(printf '%s\n' "$out" | sed -n '/^== time per stage$/,$p' | tail -n +2)
if [ "$report" != "$expected" ]; then
  printf 'FAIL: the stage times read\n%s\n\nnot\n%s\n' "$report" "$expected" >&2
  exit 1
fi
printf '%s\n' "$out" | grep -q '^== build ([0-9:]*)$' || { echo "FAIL: no stage line" >&2; exit 1; }
