#!/usr/bin/env bash
# Screenshots of the real program under Xvfb with real fonts, against a loopback stand-in site:
# docs/screenshot-main.png (a filled list) and docs/screenshot-notice.png (the empty-result notice).
# Usage: tests/app/take_screenshots.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
program="${1:-build/default}/app/activity-harvester"
mkdir -p docs
coproc SITE { exec python3 tests/app/screenshot_site.py; }
read -r root <&"${SITE[0]}"
trap 'kill $SITE_PID' EXIT
export HARVESTER_SITE_ROOT_A="$root" HARVESTER_SITE_ROOT_B="$root" HARVESTER_SITE_ROOT_C="$root"
export HARVESTER_COUNTER_SITE_ROOT="$root" HARVESTER_NOTE_SITE_ROOT="$root"
unset QT_QPA_PLATFORM

shoot() {  # autopilot, output file, crop geometry
  HARVESTER_AUTOPILOT="$1" xvfb-run -a -s "-screen 0 1024x768x24" bash -c \
    "'$program' & pid=\$!; sleep 3; import -window root /tmp/harvester-shot.png; kill \$pid; wait \$pid || true"
  convert /tmp/harvester-shot.png -crop "$3" +repage "$2"
}
# The main window is centred: (1024-529)/2, (768-528)/2.
shoot "source=3" docs/screenshot-main.png 529x528+247+120
# The notice (368 wide, 265 high for the advice) is centred over the main window.
shoot "source=4" docs/screenshot-notice.png 529x528+247+120
