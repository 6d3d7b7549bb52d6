#!/usr/bin/env bash
# scripts/setup says one line per step and keeps apt's output in a log, shown only when a step
# fails. apt-get, dpkg-query and id are stand-ins here: nothing is installed.
# Usage: setup_output_test.sh SOURCE_DIR
set -euo pipefail
setup=$1/scripts/setup

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
stub() { printf '#!/bin/sh\n%s\n' "$2" >"$scratch/bin/$1" && chmod +x "$scratch/bin/$1"; }
stub dpkg-query 'exit 1'  # every package missing
stub id 'echo 0'          # as root, so no sudo
stub apt-get 'for i in 1 2 3 4 5; do echo "apt chatter $i"; done
[ "$1" = install ] && [ -n "${APT_FAILS:-}" ] && { echo "E: Unable to locate package x"; exit 100; }
exit 0'

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

export TMPDIR=$scratch
if ! out=$(PATH="$scratch/bin:$PATH" "$setup" 2>"$scratch/err"); then
  fail "setup failed with apt succeeding: $(cat "$scratch/err")"
fi
[ "$(printf '%s\n' "$out" | wc -l)" -eq 3 ] || fail "not one line per step: $out"
case $out in *"apt chatter"*) fail "apt's output reached the terminal: $out" ;; esac
case $out in *"scripts/setup: installing "*" packages: "*) ;; *) fail "no install step: $out" ;; esac
log=$(printf '%s\n' "$out" | sed -n 's/^scripts\/setup: done (apt.s output: \(.*\))$/\1/p')
grep -q "apt chatter 5" "$log" || fail "apt's output is not in the log: $log"

if PATH="$scratch/bin:$PATH" APT_FAILS=1 "$setup" >"$scratch/out" 2>"$scratch/err"; then
  fail "setup succeeded although apt-get install failed"
fi
grep -q "E: Unable to locate package x" "$scratch/err" || fail "the failure hid apt's output"
grep -q "scripts/setup: failed: installing" "$scratch/err" || fail "the failed step is not named"

[ "$failures" -eq 0 ]
