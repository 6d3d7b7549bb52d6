#!/usr/bin/env bash
# Runs test programs as a user whose own settings would break them: sources files that replace
# source 3 in every place the program looks, HARVESTER_* overrides pointing at a closed port, a
# history file of the user's. Passes only when every test keeps to its sandbox
# (tests/common/sandboxed_main.cpp): the tests pass and nothing is written into the user's folders.
# Arguments: pairs of a test program and a --gtest_filter.
set -euo pipefail
user=$(mktemp -d)
trap 'rm -rf "$user"' EXIT

rule='[[source]]
name = "The user'"'"'s own"
url = "http://127.0.0.1:9/list"
start = "<ul>"
end = "</ul>"
title = "(x)"
date = "(x)"
link = "(x)"
replaces = 3
'
for folder in "$user/home/.config" "$user/config" "$user/system"; do
  mkdir -p "$folder/activity-harvester"
  printf '%s' "$rule" >"$folder/activity-harvester/sources.toml"
done
printf '%s' "$rule" >"$user/named.toml"
touch "$user/before"

export HOME="$user/home" XDG_CONFIG_HOME="$user/config" XDG_CONFIG_DIRS="$user/system"
export XDG_DATA_HOME="$user/data" XDG_CACHE_HOME="$user/cache"
export HARVESTER_SOURCES_FILE="$user/named.toml" HARVESTER_HISTORY_FILE="$user/history.sqlite3"
for name in SITE_ROOT_A SITE_ROOT_B SITE_ROOT_C COUNTER_SITE_ROOT NOTE_SITE_ROOT; do
  export "HARVESTER_$name=http://127.0.0.1:9"
done
export HARVESTER_NOTE_ID=ffffffffffffffffffffffffffffffff HARVESTER_SUPPORT_QQ=1

status=0
while [ $# -ge 2 ]; do
  echo "== $1 --gtest_filter=$2"
  "$1" --gtest_filter="$2" --gtest_brief=1 || status=1
  shift 2
done

written=$(find "$user" -newer "$user/before" ! -type d)
if [ -n "$written" ]; then
  echo "tests wrote into the user's folders:"
  echo "$written"
  status=1
fi
exit $status
