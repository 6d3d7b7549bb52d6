#!/usr/bin/env bash
# Screenshots of the real program under Xvfb with real fonts, against a loopback stand-in site,
# each cropped to the main window (with any notice over it; the dialog to itself):
#   docs/screenshot-main.png         a filled list, and -1.5x / -2x at those QT_SCALE_FACTORs
#   docs/screenshot-notice.png       the empty-result notice
#   docs/screenshot-new-rows.png     a second run that found two new activities
#   docs/screenshot-why-empty.png    a file source whose page lacks its list's markers
#   docs/screenshot-add-source.png   the add-source dialog over a front page's lists
# Usage: tests/app/take_screenshots.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
program="$(realpath "${1:-build/default}")/app/activity-harvester"
mkdir -p docs
scratch=$(mktemp -d)
coproc SITE { exec python3 tests/app/screenshot_site.py; }
read -r root <&"${SITE[0]}"
trap 'kill $SITE_PID; rm -rf "$scratch"' EXIT
export HARVESTER_SITE_ROOT_A="$root" HARVESTER_SITE_ROOT_B="$root" HARVESTER_SITE_ROOT_C="$root"
export HARVESTER_COUNTER_SITE_ROOT="$root" HARVESTER_NOTE_SITE_ROOT="$root"
# Settings, sources file and history of their own, never the user's.
export XDG_CONFIG_HOME="$scratch/config" HARVESTER_HISTORY_FILE=off
mkdir -p "$XDG_CONFIG_HOME/activity-harvester"
unset QT_QPA_PLATFORM QT_SCALE_FACTOR

control() { python3 -c "import urllib.request, sys; urllib.request.urlopen(sys.argv[1]).read()" "$root/control/$1"; }

shoot() {  # output file, autopilot, scale factor[, a notice's title: that notice is dismissed]
  QT_SCALE_FACTOR="$3" HARVESTER_AUTOPILOT="$2" xvfb-run -a -s "-screen 0 1600x1200x24" bash -c '
    "$0" & pid=$!
    sleep 3
    if [ -n "$2" ]; then
      # Its 确定 button: 64x32 at 280 from the left, 50 from the bottom (at scale factor 1).
      eval "$(xdotool search --name "$2" getwindowgeometry --shell %@ | tail -6)"
      xdotool mousemove $((X + 312)) $((Y + HEIGHT - 34)) click 1
      sleep 1
    fi
    # The main window: the largest top-level window with the design title; "WxH+X+Y".
    geometry=$(xwininfo -root -tree | awk "/VelmarionVr1.0/ { print \$(NF-1), \$NF }" |
      sed -E "s/^([0-9]+)x([0-9]+)[-+][-0-9]+[-+][-0-9]+ \+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/" |
      sort -n -k1 | tail -1 | awk "{ printf \"%dx%d+%d+%d\", \$1, \$2, \$3, \$4 }")
    import -window root "$1.full.png"
    kill $pid; wait $pid || true
    convert "$1.full.png" -crop "$geometry" +repage -strip -colors 256 "PNG8:$1"
    rm "$1.full.png"' "$program" "$1" "${4:-}"
  echo "$1: $(identify -format '%wx%h' "$1"), $(($(stat -c %s "$1") / 1024)) KiB"
}

shoot docs/screenshot-main.png "source=3" 1
shoot docs/screenshot-main-1.5x.png "source=3" 1.5
shoot docs/screenshot-main-2x.png "source=3" 2
shoot docs/screenshot-notice.png "source=4" 1

# New rows: a first run records the list without its two newest activities, the second marks them.
export HARVESTER_HISTORY_FILE="$scratch/history.sqlite3"
control hold-newest
QT_QPA_PLATFORM=offscreen HARVESTER_AUTOPILOT="source=3;close-after-ms=2000" "$program"
control release
shoot docs/screenshot-new-rows.png "source=3" 1
export HARVESTER_HISTORY_FILE=off

# A file source (number 9) whose page no longer holds the list's markers.
cat >"$XDG_CONFIG_HOME/activity-harvester/sources.toml" <<TOML
[[source]]
name = "我的源（示例）"
url = "$root/mine/"
start = '<div class="list-wrap">'
end = 'page-nav'
title = 'title="(.*?)">'
date = '<span class="time">(.*?)</span>'
link = '<a href="(.*?)" title="'
TOML
shoot docs/screenshot-why-empty.png "source=9" 1 "搜索失败"

# The add-source dialog, opened from the selector's menu, over the lists of a site's front page.
rm -f "$XDG_CONFIG_HOME/activity-harvester/sources.toml"
xvfb-run -a -s "-screen 0 1600x1200x24" bash -c '
  "$0" & pid=$!
  sleep 3
  eval "$(xdotool search --name "VelmarionVr1.0" getwindowgeometry --shell %@ | tail -6)"
  # The selector stands at 352,56 (168x32): a right-click there, then its first entry.
  xdotool mousemove $((X + 430)) $((Y + 72)) click 3
  sleep 1
  xdotool key Down Return
  sleep 1
  xdotool type --delay 20 "$2/portal/"
  xdotool key Return
  sleep 3
  eval "$(xdotool search --name "添加来源" getwindowgeometry --shell %@ | tail -6)"
  import -window root "$1.full.png"
  kill $pid; wait $pid || true
  convert "$1.full.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip -colors 256 "PNG8:$1"
  rm "$1.full.png"' "$program" docs/screenshot-add-source.png "$root"
echo "docs/screenshot-add-source.png: $(identify -format '%wx%h' docs/screenshot-add-source.png)"
