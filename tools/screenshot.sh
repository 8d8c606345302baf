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

# Xvfb picks a free display itself and writes its number once it accepts
# connections.
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1400x800x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
app_pid=
cleanup() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -f "$displayfile"
}
trap cleanup EXIT
for _ in $(seq 600); do
    [[ -s $displayfile ]] && break
    kill -0 "$xvfb" 2>/dev/null || die "Xvfb did not start"
    sleep 0.1
done
[[ -s $displayfile ]] || die "Xvfb gave no display number"
export DISPLAY=:$(head -n 1 "$displayfile")
"$app" >/dev/null 2>&1 &
app_pid=$!

window=
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "Експорт учнів" 2>/dev/null | head -1) && [[ -n $window ]] && break
    sleep 0.1
done
[[ -n $window ]] || die "the window did not appear"
sleep 0.5
import -window "$window" "$out"
echo "$out"
