#!/usr/bin/env bash
# Takes a screenshot of the window under Xvfb: tools/screenshot.sh [OUT.png]
# (default docs/window.png). Needs a built talviron (build/app/talviron or
# $TALVIRON_BUILD_DIR/app/talviron).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
log_name=screenshot.sh
# shellcheck source=tools/lib.sh
. "$root/tools/lib.sh"
build=${TALVIRON_BUILD_DIR:-$root/build}
out=${1:-$root/docs/window.png}
app=$build/app/talviron
[[ -x $app ]] || die "$app is not built"
mkdir -p "$(dirname "$out")"

app_pid=
cleanup() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
    stop_xvfb
}
trap cleanup EXIT
start_xvfb
"$app" >/dev/null 2>&1 &
app_pid=$!

window=$(find_window "$window_caption") || die "the window did not appear"
sleep 0.5
import -window "$window" "$out"
echo "$out"
