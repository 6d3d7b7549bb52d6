#!/usr/bin/env bash
# The layer rule holds over the project's sources, and its check catches each kind of break: a
# layer including one above it or a sibling, a library included outside the folders that own it.
# Usage: layer_rules_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
check=$source_dir/scripts/check-layers

"$check" "$source_dir"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch"/{text,web,support,harvest,cli,app,tests/web}
write() { printf '%s\n' "${@:2}" >"$scratch/$1"; }
write text/up.cpp '#include "web/fetch_page.h"'
write support/curl.cpp '#include <vector>' '#include <curl/curl.h>'
write cli/sibling.cpp '#include "app/main_window.h"'
write harvest/qt.h '#include <QString>'
write web/icu.cpp '  #  include <unicode/ucnv.h>'
# Allowed: own and lower layers, the Qt boundary's ICU, anything in tests/.
write app/fine.cpp '#include "app/skin.h"' '#include "harvest/catalogue.h"' '#include <unicode/ucnv.h>' '#include <QWidget>'
write tests/web/fine.cpp '#include <curl/curl.h>' '#include "app/skin.h"'

if output=$("$check" "$scratch" 2>&1); then
  echo "FAIL: the check passed a tree that breaks the rule" >&2
  exit 1
fi
failures=0
for expected in 'text/up.cpp:1: text/ includes web/' 'support/curl.cpp:2 includes <curl/curl.h>' \
  'cli/sibling.cpp:1: cli/ includes app/' 'harvest/qt.h:1 includes <QString>' \
  'web/icu.cpp:1 includes <unicode/ucnv.h>' 'layer rule: 5 include(s) break the rule'; do
  grep -qF -- "$expected" <<<"$output" || { echo "FAIL: not reported: $expected" >&2; failures=$((failures + 1)); }
done
if grep -q 'fine.cpp' <<<"$output"; then
  echo "FAIL: an allowed include was reported: $output" >&2
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || { echo "$output" >&2; exit 1; }
echo "the layer rule holds and its check catches every kind of break"
