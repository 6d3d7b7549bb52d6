#!/usr/bin/env bash
# What a user gets from the build: `cmake --install` into a scratch prefix, then the Debian package
# from cpack unpacked into a scratch root. Both trees must hold programs that run, a valid desktop
# entry, the icon in every size and the manual pages; the package must name the Debian packages
# that own every library the programs link, Qt's platform plugins and a Chinese font.
#
# Usage: package_test.sh BUILD_DIR PROJECT_VERSION [SANITIZERS]
# Exits 77 (skipped) for a sanitizer build, which is never packaged.
set -euo pipefail

build=$1
version=$2
sanitize=${3:-}
if [ -n "$sanitize" ]; then
  echo "skipped: a build with sanitizers ($sanitize) is not installed or packaged"
  exit 77
fi

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate man readelf gzip lintian appstreamcli; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
export LC_ALL=C.UTF-8
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

icon_sizes=(16 32 48 64 128 256)
programs=(activity-harvester activity-harvester-cli)

# Width and height from a PNG's header chunk, as "WxH"; empty when the file is no PNG.
png_size() {
  [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = 89504e470d0a1a0a ] || return 0
  local w h
  w=$(od -An -tu4 --endian=big -j16 -N4 "$1" | tr -d ' ')
  h=$(od -An -tu4 --endian=big -j20 -N4 "$1" | tr -d ' ')
  echo "${w}x${h}"
}

# The value of KEY in the [Desktop Entry] group of a desktop file.
desktop_value() {
  awk -v key="$2" -F= '
    /^\[/ { group = $0; next }
    group == "[Desktop Entry]" && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$1"
}

# Checks one installed tree; PREFIX is the folder that holds bin/ and share/, RUN_PREFIX the one
# the installed programs will run from.
check_tree() {
  local prefix=$1 where=$2 run_prefix=$3
  local program
  for program in "${programs[@]}"; do
    local path=$prefix/bin/$program
    if [ ! -x "$path" ]; then
      fail "$where: bin/$program missing or not executable"
      continue
    fi
    local linked dynamic
    linked=$(ldd "$path")
    grep -q 'not found' <<<"$linked" && fail "$where: $program links a library that is not found: $linked"
    dynamic=$(readelf -d "$path")
    grep -E 'R(UN)?PATH' <<<"$dynamic" | grep -qF "$build" &&
      fail "$where: $program keeps a run path into the build folder"
  done

  local cli=$prefix/bin/activity-harvester-cli
  if [ -x "$cli" ]; then
    local shown
    shown=$("$cli" --version) || fail "$where: --version exited $?"
    [ "$shown" = "activity-harvester-cli $version" ] ||
      fail "$where: --version printed \"$shown\", not \"activity-harvester-cli $version\""
    # The eight sources in order, each "N<TAB>name".
    local sources expected
    sources=$("$cli" sources) || fail "$where: sources exited $?"
    expected=$(seq 1 8)
    [ "$(cut -f1 <<<"$sources")" = "$expected" ] ||
      fail "$where: sources did not print the numbers 1 to 8, one per line: $sources"
    grep -qvP '^[1-8]\t[^\t]+\t[^\t]+$' <<<"$sources" && fail "$where: a sources line is not N<TAB>name<TAB>slug: $sources"
  fi

  # The desktop entry starts the installed program with the installed icon.
  local desktop=$prefix/share/applications/activity-harvester.desktop
  if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "$where: desktop-file-validate rejects the desktop entry"
    local key want got
    while IFS='|' read -r key want; do
      got=$(desktop_value "$desktop" "$key")
      [ "$got" = "$want" ] || fail "$where: desktop entry $key is \"$got\", not \"$want\""
    done <<'EOF'
Type|Application
Name|Activity Harvester
Name[zh_CN]|活动收集器
Exec|activity-harvester
Icon|activity-harvester
Terminal|false
EOF
    [[ ";$(desktop_value "$desktop" Categories)" == *";Network;"* ]] ||
      fail "$where: desktop entry is not in the Network category"
    for key in Comment 'Comment[zh_CN]'; do
      [ -n "$(desktop_value "$desktop" "$key")" ] || fail "$where: desktop entry has no $key"
    done
    [ -x "$prefix/bin/$(desktop_value "$desktop" Exec | cut -d' ' -f1)" ] ||
      fail "$where: the desktop entry's Exec names no installed program"
  else
    fail "$where: share/applications/activity-harvester.desktop missing"
  fi

  local size png
  for size in "${icon_sizes[@]}"; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/activity-harvester.png
    if [ -f "$png" ]; then
      [ "$(png_size "$png")" = "${size}x${size}" ] ||
        fail "$where: ${size}x${size} icon is a PNG of \"$(png_size "$png")\""
    else
      fail "$where: icon ${size}x${size}/apps/activity-harvester.png missing"
    fi
  done
  # What software centres read: AppStream metadata that validates and names the desktop entry.
  local metainfo=("$prefix"/share/metainfo/*.metainfo.xml)
  if [ -f "${metainfo[0]}" ]; then
    appstreamcli validate --no-net "${metainfo[@]}" >"$scratch/appstream.log" 2>&1 ||
      fail "$where: appstreamcli rejects the metainfo: $(cat "$scratch/appstream.log")"
    grep -q '<launchable type="desktop-id">activity-harvester.desktop</launchable>' "${metainfo[0]}" ||
      fail "$where: the metainfo does not name the desktop entry"
  else
    fail "$where: share/metainfo/*.metainfo.xml missing"
  fi
  [ -f "$prefix/share/doc/activity-harvester/copyright" ] || fail "$where: doc/activity-harvester/copyright missing"

  grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/activity-harvester.svg" 2>/dev/null ||
    fail "$where: scalable icon missing or not SVG"

  # The commented example sources file, in the documentation folder.
  grep -q '^\[\[source\]\]' "$prefix/share/doc/activity-harvester/examples/sources.toml" 2>/dev/null ||
    fail "$where: share/doc/activity-harvester/examples/sources.toml missing"

  # The feed server's systemd user unit starts the installed program.
  local unit=$prefix/share/systemd/user/activity-harvester-serve.service
  if [ -f "$unit" ]; then
    grep -qx "ExecStart=$run_prefix/bin/activity-harvester-cli serve .*" "$unit" ||
      fail "$where: the unit does not start $run_prefix/bin/activity-harvester-cli serve: $(grep ExecStart "$unit")"
    grep -qx 'WantedBy=default.target' "$unit" || fail "$where: the unit is not wanted by default.target"
  else
    fail "$where: share/systemd/user/activity-harvester-serve.service missing"
  fi

  # Manual pages: gzip-compressed roff that renders without warnings; the CLI's page covers every
  # command of the usage text and every HARVESTER_* variable the program reads.
  local page
  for page in activity-harvester activity-harvester-cli; do
    local man_file=$prefix/share/man/man1/$page.1.gz
    if ! gzip -t "$man_file" 2>/dev/null; then
      fail "$where: man1/$page.1.gz missing or not gzip"
      continue
    fi
    local title
    title=$(gzip -dc "$man_file" | grep -m1 '^\.TH' || true)
    [[ "$title" == ".TH ${page^^} 1 "* ]] || fail "$where: $page.1 does not begin with .TH ${page^^} 1: $title"
    local rendered warnings
    rendered=$(MANWIDTH=250 MANPAGER=cat man --warnings -l "$man_file" 2>"$scratch/man-warnings") ||
      fail "$where: man -l $page.1.gz exited $?"
    warnings=$(cat "$scratch/man-warnings")
    [ -z "$warnings" ] || fail "$where: $page.1 renders with warnings: $warnings"
    [ "$page" = activity-harvester-cli ] && [ -x "$cli" ] || continue
    local word
    for word in $("$cli" --help | awk '/^Commands:/ { on = 1; next } /^$/ { on = 0 } on && /^  [^ ]/ { print $1 }'); do
      grep -qF -- "$word" <<<"$rendered" || fail "$where: the man page does not mention \"$word\""
    done
    local variables
    # Strings the compiler splits into instruction operands can read as names that are not there
    # (HARVESTER_HIISTORY_FILE); only names the sources also spell are kept.
    variables=$(grep -aoE 'HARVESTER_[A-Z_]+[A-Z]' "$cli" | sort -u |
      while read -r name; do
        grep -rqF --include='*.cpp' --include='*.h' -- "$name" "$source_dir" && echo "$name"
      done)
    grep -qx HARVESTER_SITE_ROOT_A <<<"$variables" ||
      fail "$where: no HARVESTER_* variable found in the program to compare the man page with"
    for word in $variables; do
      grep -qE "^ *$word\$" <<<"$rendered" || fail "$where: the man page does not describe $word"
    done
  done
  return 0
}

# 1. cmake --install into a prefix given at install time.
if ! cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log" >&2
  fail "cmake --install failed"
fi
check_tree "$scratch/prefix" "cmake --install" "$scratch/prefix"

# 2. The Debian package.
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/deb" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack -G DEB failed" >&2
  exit 1
fi
shopt -s nullglob
debs=("$scratch"/deb/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "FAIL: cpack made ${#debs[@]} .deb files, not one" >&2
  exit 1
fi
deb=${debs[0]}
[ "$(basename "$deb")" = "activity-harvester_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "package file is named $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
while IFS='|' read -r key want; do
  [ "$(field "$key")" = "$want" ] || fail "package field $key is \"$(field "$key")\", not \"$want\""
done <<EOF
Package|activity-harvester
Version|$version
Section|net
Architecture|$(dpkg --print-architecture)
EOF
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is not \"Name <address>\": $(field Maintainer)"
[ -n "$(field Description)" ] || fail "package has no Description"

# Everything under /usr, owned by root, no file of the build's user.
bad_entries=$(dpkg-deb -c "$deb" | awk '$2 != "root/root" || $6 !~ /^\.\/usr\//')
[ -z "$bad_entries" ] || fail "package entries outside /usr or not owned by root: $bad_entries"

# Depends as one alternative group per line, versions left out.
depends=$(field Depends | tr ',' '\n' | sed -E 's/\([^)]*\)//g; s/ +/ /g; s/^ //; s/ $//')
has_group() { grep -qxF -- "$1" <<<"$depends"; }
# A package named exactly, or one matching an extended regular expression, anywhere in Depends.
depends_names=$(tr ' |' '\n\n' <<<"$depends")
has_package() { grep -qxF -- "$1" <<<"$depends_names"; }
has_package_like() { grep -qxE -- "$1" <<<"$depends_names"; }
has_group "fonts-noto-cjk | fonts-wqy-microhei" || fail "Depends lacks a Chinese font: $depends"
has_package qt6-qpa-plugins || fail "Depends lacks Qt's platform plugins: $depends"
has_package libqt6svg6 || fail "Depends lacks the SVG icon engine: $depends"
for pattern in 'libqt6widgets6[a-z0-9]*' 'libqt6gui6[a-z0-9]*' 'libqt6core6[a-z0-9]*' 'libcurl4[a-z0-9]*' \
  'libicu[0-9]+[a-z0-9]*' 'libpcre2-8-0' 'libstdc\+\+6' 'libc6'; do
  has_package_like "$pattern" || fail "Depends lacks a package matching $pattern: $depends"
done

# Debian's package checker: no error and no warning.
if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1; then
  fail "lintian reports errors or warnings: $(cat "$scratch/lintian.log")"
fi

# 3. Unpacked into a scratch root, as dpkg would lay it out.
dpkg-deb -x "$deb" "$scratch/root"
check_tree "$scratch/root/usr" "package" /usr

# Each library a packaged program links directly belongs to a package that Depends names.
owner_of() {
  local path=$1 candidate
  for candidate in "$path" "$(readlink -f "$path")" "/usr$path" "${path#/usr}"; do
    dpkg-query -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1 && return 0
  done
  return 1
}
for program in "${programs[@]}"; do
  binary=$scratch/root/usr/bin/$program
  [ -x "$binary" ] || continue
  libraries=$(ldd "$binary")
  for needed in $(readelf -d "$binary" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p'); do
    path=$(awk -v lib="$needed" '$1 == lib && $2 == "=>" { print $3 }' <<<"$libraries")
    package=$(owner_of "$path") || { fail "$program: no Debian package owns $needed ($path)"; continue; }
    has_package "$package" || fail "$program links $needed from $package, which Depends does not name"
  done
done

if [ "$failures" -ne 0 ]; then
  echo "$failures packaging check(s) failed" >&2
  exit 1
fi
echo "installed tree and $(basename "$deb") checked"
